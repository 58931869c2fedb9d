// Save-As of an iview at the level of its designer rows: every row of the old iview in the designer
// tables, the desktop actions and the toolbar designer tables written again under the new name, in one
// transaction.
#include "definitions/uCreateIviewStructure.h"

#include <exception>
#include <functional>
#include <set>

#include "definitions/DesignerRowCopy.h"
#include "definitions/IviewDesignerRows.h"
#include "definitions/uAutoPageCreate.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

using rowcopy::CopyStep;
using rowcopy::FreshId;
using rowcopy::SubmitCopied;
using rowcopy::SubmitStamp;

// Reads the id column that is named after its table: for table "dez_iviews" it selects
// dez_iviewsid. The stored column and the value are both lowercased, so the case of a name does
// not matter. If several rows match, the first one the database returns is used. No row, or a row
// with an empty id, gives "0", so a caller can submit the result to a numeric column without
// testing it.
std::string TCreateIviewStructure::GetRowIdByName(const std::string& value, const std::string& table,
                                                  const std::string& column) {
    // The lookup needs a dataset of its own: CopySubtotalDetails calls this method from inside a
    // running copy step, which is already using vxds and dxds.
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qopro);
    d->CDS->SetCommandText("select " + table + "id from " + table + " where " + Qopro->dbm->gf->SQLLower +
                           "(" + column + ") = " + QuotedStr(LowerCase(value)));
    d->open();
    std::string id = "0";
    if (!d->isempty()) id = d->fieldbyname(table + "id").AsString();
    d->close();
    return id.empty() ? "0" : id;
}

// Returns an empty string on success and the prefixed error text on failure; a std::exception is
// not passed on to the caller. One that leaves a step skips the remaining steps and rolls back
// what the earlier ones wrote. The steps share iviewname, vxds and dxds, so two copies must not
// run on the same object at once.
std::string TCreateIviewStructure::SaveAsIview(const std::string& OldTransId, const std::string& NewTransId,
                                               const std::string& NewTransCaption) {
    Trace("SaveAs Iview method starts");
    std::string result;
    TDBManager& dbm = *Qopro->dbm;
    const std::string con = dbm.gf->connectionname;
    try {
        // The copy steps build their source queries from this member, so it must hold the old name
        // before the first of them runs. The new name travels as a parameter instead.
        iviewname = OldTransId;
        vxds = dbm.GetXDS(nullptr);
        dxds = dbm.GetXDS(nullptr);
        dxds->setbuffered(true);
        dbm.StartTransaction(con);
        // Needed by CopyIviewScripts, which ties each script to this row. None of the steps below
        // targets dez_iviews, so the new iview's row has to be there already for its scripts to
        // get an id other than "0".
        const std::string iviewsId = GetRowIdByName(NewTransId, "dez_iviews", "name");
        UpdateRecordToIviewSQL(NewTransId, NewTransCaption);
        CopyIviewParamProperties(NewTransId);
        CopyColumnProperties(NewTransId, NewTransCaption);
        // The format sets must be copied before their details, because a detail refers to its set
        // by id and the ids change in the copy. An empty map means no set was copied, so there is
        // nothing for details to belong to and that step is skipped.
        const std::string map = CopyConditionalFormatting(NewTransId);
        if (!map.empty()) CopyCFormatDetails(NewTransId, map);
        CopyHyperlinkDetails(NewTransId);
        CopySubtotalDetails(NewTransId);
        CopyColumnMergingDetails(NewTransId);
        CopyIviewDesktopActions(NewTransId);
        CopyIviewScripts(NewTransId, iviewsId);
        CopyToolbarDetails(NewTransId);
        dbm.Commit(con);
    } catch (const std::exception& e) {
        result = std::string("Error in SaveAsIview - ") + e.what();
        Trace(result);
        // The rollback has its own try so that a failure here, for instance on a lost connection,
        // cannot escape the handler and hide the first error, which is already kept in result.
        try {
            dbm.RollBack(con);
        } catch (const std::exception&) {
        }
    }
    // Reached after a commit and after a handled failure alike, because the handler above does not
    // rethrow.
    ReleaseDatasets();
    Trace("SaveAs Iview method ends");
    return result;
}

namespace {

// Builds one text comparison for the conditions that find a target row: Key("iname", "ivsal")
// gives iname = 'ivsal'. The value is always quoted, which is why conditions on numeric ids are
// put together by hand in the steps.
std::string Key(const std::string& column, const std::string& value) {
    return column + " = " + QuotedStr(value);
}

}  // namespace

// Copies the iview's SQL row. The target row is looked up by iname alone, so a row already stored
// under the new name is overwritten rather than joined by a second one. Name and captions are left
// out of the copied column list because they have to come from the arguments.
void TCreateIviewStructure::UpdateRecordToIviewSQL(const std::string& NewTransId,
                                                   const std::string& NewTransCaption) {
    CopyStep step{"UpdateRecordToIviewSQL",
                  "dez_iviewsql",
                  rowcopy::SourceRows(*Qopro, "dez_iviewsql", "iname", iviewname),
                  "ppagecreate stype sql_editor_iviewsqlmain scripttext ddldatatype paramscal "
                  "def_table_paramsmain type task blobno relation_field cat sname iviewparams ordno:n "
                  "isacoretrans includepage",
                  true,
                  [&](TXDS&, TXDS& out) {
                      out.Submit("iname", NewTransId, "c");
                      out.Submit("caption", NewTransCaption, "c");
                      // Caption followed by the name in brackets: "Sales" and "ivsal" give
                      // "Sales(ivsal)".
                      out.Submit("captitle", NewTransCaption + "(" + NewTransId + ")", "c");
                      out.Submit("icaption", NewTransCaption, "c");
                      // The old menu position is not carried over; the copy starts from this fixed
                      // value.
                      out.Submit("menuposition", "Default", "c");
                      return Key("iname", NewTransId);
                  },
                  [&](TXDS& row) {
                      // The page flag is also held in dez_iviewmain, so the source row's value is
                      // written there too. This is a plain update: it changes nothing if the new
                      // name has no row in that table.
                      Qopro->ExecSQL("update dez_iviewmain SET ppagecreate = " +
                                         QuotedStr(row.fieldbyname("ppagecreate").AsString()) +
                                         " where iname = " + QuotedStr(NewTransId),
                                     "", "", false);
                  }};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// Copies the parameters in their ordno order, identifying each target row by iview name plus
// parameter name. The columns that contain the iview's name, and the row id, are not in the copied
// list and are submitted separately.
void TCreateIviewStructure::CopyIviewParamProperties(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{"CopyIviewParamProperties",
                  "dez_iviewparams",
                  rowcopy::SourceRows(*Qopro, "dez_iviewparams", "iname", iviewname, " order by ordno"),
                  "pname isqueryparam transname stype ppagecreate replacechar fcharcheck validchk captitle "
                  "pcaption datatype dtype pixelwidth:n decimals:n hidden pvalue moe clrcache exp suggestive "
                  "val_exp sql_editor_paramsql scripttext ordno:n picklist_cols param_width:n pord:n deps "
                  "save_value dynamic_param multiselect blobno:n query_name def_table_querycols ddldatatype "
                  "paramscal paramscount iviewparams iviewparamscal",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      const std::string pname = row.fieldbyname("pname").AsString();
                      // This condition serves twice: it tests whether the new iview already has
                      // the parameter, and it selects the row to write. Both uses must agree, or a
                      // row could be added without an id.
                      const std::string key = Key("iname", NewTransId) + " and " + Key("pname", pname);
                      out.Submit("iname", NewTransId, "c");
                      // Rebuilt from the new name, since the old value would still carry the old
                      // one: "ivsal" and "pdate" give "ivsalpdate".
                      out.Submit("grpfld", NewTransId + pname, "c");
                      // A row the SQL builder made keeps its id; any other row gets a fresh one.
                      if (LowerCase(row.fieldbyname("isqueryparam").AsString()) == "f" ||
                          !defsql::HasRows(*Qopro, "select pname from dez_iviewparams where " + key))
                          out.Submit("dez_iviewparamsid", FreshId(dbm), "n");
                      SubmitStamp(dbm, out, true);
                      return key;
                  },
                  nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// Works like the parameter copy, with f_name as the second half of the key and isquerycol as the
// flag that decides about the id. Here grpfld is copied as it stands and is not rebuilt from the
// new name.
void TCreateIviewStructure::CopyColumnProperties(const std::string& NewTransId,
                                                 const std::string& NewTransCaption) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{
        "CopyColumnProperties",
        "dez_iviewcols",
        rowcopy::SourceRows(*Qopro, "dez_iviewcols", "iname", iviewname, " order by ordno"),
        "f_name isquerycol transname ppagecreate stype colnum:n captitle valcal:n proprecval:n "
        "sqlrecval:n paracount:n replacechar f_caption fcharcheck validchk decimals:n dtype datatype "
        "expression column_width:n alignment running_total display_total apply_comma no_repeat "
        "zero_off hidden defaultcolor dblclick color font grpfld colcat dos_graphicmode query_name "
        "ordercal:n ordno:n set_cellfont compute_post disp_expr group_heading group_no:n search_name "
        "table_name click before_fill linespace set_factor col_seperator",
        false,
        [&](TXDS& row, TXDS& out) {
            const std::string fname = row.fieldbyname("f_name").AsString();
            const std::string key = Key("iname", NewTransId) + " and " + Key("f_name", fname);
            out.Submit("iname", NewTransId, "c");
            out.Submit("icaption", NewTransCaption, "c");
            // With isquerycol "f" in either case, a fresh id is submitted whether or not the
            // column exists, and the lookup is not run. With another value, an existing row gets
            // no id submitted and so keeps its own, while a missing row gets a fresh one.
            if (LowerCase(row.fieldbyname("isquerycol").AsString()) == "f" ||
                !defsql::HasRows(*Qopro, "select f_name from dez_iviewcols where " + key))
                out.Submit("dez_iviewcolsid", FreshId(dbm), "n");
            SubmitStamp(dbm, out, false);
            return key;
        },
        nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// Copies the format sets and returns how their ids changed, as old=new pairs separated by commas.
// CopyCFormatDetails needs that list to attach each detail to the copy of its set. The result is
// empty when the old iview has no sets.
std::string TCreateIviewStructure::CopyConditionalFormatting(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    std::string map;
    std::set<std::string> written;  // names of the sets this copy has written
    CopyStep step{"CopyConditionalFormatting",
                  "dez_iviewcformat",
                  rowcopy::SourceRows(*Qopro, "dez_iviewcformat", "iname", iviewname),
                  "name",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      // Drawn once and kept, because the same id goes into the row, into the map
                      // and, for a repeated name, into the row's condition.
                      const std::string id = FreshId(dbm);
                      const std::string name = row.fieldbyname("name").AsString();
                      out.Submit("iname", NewTransId, "c");
                      out.Submit("dez_iviewcformatid", id, "n");
                      SubmitStamp(dbm, out, true);
                      // Old set 12 copied as 905 adds ",12=905" to the map.
                      map += "," + row.fieldbyname("dez_iviewcformatid").AsString() + "=" + id;
                      // A second set of the same column is a row of its own: updating the row the first
                      // set wrote would lose that set and leave its details pointing at no format.
                      if (!written.insert(name).second) return "dez_iviewcformatid = " + id;
                      // The first set of a name may find a row already stored under the new iview.
                      // That row then takes the fresh id as well, so the pair just added to the
                      // map still names the right set.
                      return Key("iname", NewTransId) + " and " + Key("name", name);
                  },
                  nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
    map = Trim(map);
    // Each pair was added with a comma in front, so ",12=905,13=906" becomes "12=905,13=906".
    // Otherwise the list would begin with an empty entry.
    if (StartsStr(",", map)) map.erase(0, 1);
    return Trim(map);
}

// Copies the details of all format sets in one pass. The map must come from
// CopyConditionalFormatting in the same run, since it holds the ids that were drawn there.
void TCreateIviewStructure::CopyCFormatDetails(const std::string& NewTransId, const std::string& map) {
    TDBManager& dbm = *Qopro->dbm;
    TStringList pairs;
    pairs.SetDelimiter(',');
    // Only the comma may separate entries; without this setting blanks would split them as well.
    pairs.SetStrictDelimiter(true);
    pairs.SetDelimitedText(map);
    CopyStep step{"CopyCFormatDetails",
                  "dez_iviewcformatdtl",
                  rowcopy::SourceRows(*Qopro, "dez_iviewcformatdtl", "hiname", iviewname),
                  "dez_iviewcformatdtlrow:n cnd font",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      const std::string id = FreshId(dbm);
                      // With the map "12=905,13=906", a detail of old set 12 gets 905. An id that
                      // is not in the map gives an empty string.
                      const std::string mapped =
                          pairs.Values(row.fieldbyname("dez_iviewcformatid").AsString());
                      out.Submit("hiname", NewTransId, "c");
                      // A detail whose set was not copied is still written, under set id "0",
                      // because the column is numeric and cannot take an empty text.
                      out.Submit("dez_iviewcformatid", mapped.empty() ? "0" : mapped, "n");
                      out.Submit("dez_iviewcformatdtlid", id, "n");
                      // The condition uses the id just drawn, so it matches no earlier row and
                      // each detail becomes a row of its own, even if its contents equal
                      // another's.
                      return "dez_iviewcformatdtlid = " + id;
                  },
                  nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// Copies each hyperlink and then, in the step's second callback, the parameter values that belong
// to it. The values are stored by link id, so they can only be written once the new link's id is
// known.
void TCreateIviewStructure::CopyHyperlinkDetails(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    // A third dataset is needed because the step is still walking the links while the values of
    // one link are read.
    std::unique_ptr<TXDS> values = defsql::NewBufferedXDS(*Qopro);
    // Handed from the first callback to the second: it holds the id drawn for the link being
    // copied and is replaced at the next link.
    std::string newLinkId;
    CopyStep step{
        "CopyHyperlinkDetails",
        "dez_iviewhyplink",
        rowcopy::SourceRows(*Qopro, "dez_iviewhyplink", "iname", iviewname),
        "hypname hypsource type structname sname popup hyprefresh openload loadname ordno:n isdynamichl",
        false,
        [&](TXDS& row, TXDS& out) {
            const std::string hypname = row.fieldbyname("hypname").AsString();
            newLinkId = FreshId(dbm);
            out.Submit("iname", NewTransId, "c");
            out.Submit("dupchk", NewTransId + hypname, "c");
            out.Submit("dez_iviewhyplinkid", newLinkId, "n");
            SubmitStamp(dbm, out, true);
            return Key("iname", NewTransId) + " and " + Key("hypname", hypname);
        },
        [&](TXDS& link) {
            // The link's parameter values, each a new row pointing to the new link.
            const std::string hypname = link.fieldbyname("hypname").AsString();
            values->close();
            // The link passed in is the old row, so its id selects the old values; the new id is
            // only used for writing.
            values->CDS->SetCommandText(rowcopy::SourceRows(
                *Qopro, "dez_iviewhypparval", "hiname", iviewname,
                " and dez_iviewhyplinkid = " + link.fieldbyname("dez_iviewhyplinkid").AsString()));
            values->open();
            for (; !values->eof(); values->next()) {
                vxds->close();
                SubmitCopied(*values, *vxds, "dez_iviewhypparvalrow pfield pvalue parvalue pfield_dhl");
                const std::string id = FreshId(dbm);
                vxds->Submit("dez_iviewhypparvalid", id, "n");
                vxds->Submit("dez_iviewhyplinkid", newLinkId, "n");
                vxds->Submit("hiname", NewTransId, "c");
                vxds->Submit("hhypname", hypname, "c");
                // Keyed by the fresh id, so a link with several values gets a separate row for
                // each.
                vxds->AddOrEdit("dez_iviewhypparval", "dez_iviewhypparvalid = " + id);
            }
            values->close();
        }};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// Copies the subtotal rows, identified by iview name and key_column, and hangs them under the new
// iview's header row in dez_iviewsubtotalshdrs.
void TCreateIviewStructure::CopySubtotalDetails(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    std::string headerId;
    CopyStep step{
        "CopySubtotalDetails",
        "dez_iviewsubtotals",
        rowcopy::SourceRows(*Qopro, "dez_iviewsubtotals", "iname", iviewname),
        "key_column header header_color footer footer_color caption subtotal_order:n line_space pageskip "
        "total_ontop ordno:n dez_iviewsubtotalsrow:n st_col line_spaceui pageskipui total_ontopui",
        false,
        [&](TXDS& row, TXDS& out) {
            // Looked up at the first row and then reused. A missing header gives "0", which is not
            // empty, so the query is not repeated for later rows. An iview without subtotals never
            // runs it.
            if (headerId.empty()) headerId = GetRowIdByName(NewTransId, "dez_iviewsubtotalshdrs", "hiname");
            out.Submit("iname", NewTransId, "c");
            out.Submit("dez_iviewsubtotalshdrsid", headerId, "n");
            out.Submit("dez_iviewsubtotalsid", FreshId(dbm), "n");
            SubmitStamp(dbm, out, true);
            return Key("iname", NewTransId) + " and " +
                   Key("key_column", row.fieldbyname("key_column").AsString());
        },
        nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// Identifies a merge row by iview name and column name. No id is submitted in this step; apart
// from the new iname, the row consists of the copied columns.
void TCreateIviewStructure::CopyColumnMergingDetails(const std::string& NewTransId) {
    CopyStep step{"CopyColumnMergingDetails",
                  "dez_iviewcolsmerge",
                  rowcopy::SourceRows(*Qopro, "dez_iviewcolsmerge", "iname", iviewname),
                  "colname groupid:n groupname",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      out.Submit("iname", NewTransId, "c");
                      return Key("iname", NewTransId) + " and " +
                             Key("colname", row.fieldbyname("colname").AsString());
                  },
                  nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// Copies the desktop actions. The extra structtype condition on the source keeps out actions that
// belong to another kind of structure with the same name.
void TCreateIviewStructure::CopyIviewDesktopActions(const std::string& NewTransId) {
    CopyStep step{
        "CopyIviewDesktopActions",
        "qoaction",
        rowcopy::SourceRows(*Qopro, "qoaction", "structname", iviewname, " and structtype = 'iview'"),
        "actionname structtype actnode",
        false,
        [&](TXDS& row, TXDS& out) {
            out.Submit("structname", NewTransId, "c");
            return Key("structname", NewTransId) + " and " +
                   Key("actionname", row.fieldbyname("actionname").AsString());
        },
        nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// Copies the scripts and ties each to the new iview twice: by name through iname and by id through
// iviewsId, which the caller looked up beforehand.
void TCreateIviewStructure::CopyIviewScripts(const std::string& NewTransId, const std::string& iviewsId) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{
        "CopyIviewScripts",
        "dez_iviewscripts",
        rowcopy::SourceRows(*Qopro, "dez_iviewscripts", "iname", iviewname),
        "name structname event ctflg caption exp_editor_script sorderno:n fdetails captitle ppagecreate "
        "stype",
        false,
        [&](TXDS& row, TXDS& out) {
            const std::string name = row.fieldbyname("name").AsString();
            // Kept in a variable because dez_iviewscriptsid and recid must receive the same
            // number.
            const std::string id = FreshId(dbm);
            out.Submit("iname", NewTransId, "c");
            out.Submit("dupchk", NewTransId + name, "c");
            out.Submit("dez_iviewsid", iviewsId, "n");
            out.Submit("dez_iviewscriptsid", id, "n");
            out.Submit("recid", id, "n");
            SubmitStamp(dbm, out, true);
            return Key("iname", NewTransId) + " and " + Key("name", name);
        },
        nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// The order of the last two calls matters: the user-defined buttons store the id of the toolbar
// row that CopyDefaultButtons writes.
void TCreateIviewStructure::CopyToolbarDetails(const std::string& NewTransId) {
    CopyButtonFolderDetails(NewTransId);
    const std::string toolbarId = CopyDefaultButtons(NewTransId);
    CopyUserDefinedButtons(NewTransId, toolbarId);
}

void TCreateIviewStructure::CopyButtonFolderDetails(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{"CopyButtonFolderDetails",
                  "qopdef_toolbar_groups",
                  rowcopy::SourceRows(*Qopro, "qopdef_toolbar_groups", "stransid", iviewname),
                  "grpname grpcaption stype grpicon grpposition grpvisible haschild mordno:n grpordno:n",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      const std::string grpname = row.fieldbyname("grpname").AsString();
                      out.Submit("stransid", NewTransId, "c");
                      out.Submit("ngrpname", grpname, "c");
                      // The parts are joined without a separator: "ivsal" with the folder caption
                      // "Reports" gives "ivsaliviewReports".
                      out.Submit("dupchk", NewTransId + "iview" + row.fieldbyname("grpcaption").AsString(),
                                 "c");
                      out.Submit("qopdef_toolbar_groupsid", FreshId(dbm), "n");
                      SubmitStamp(dbm, out, true);
                      return Key("stransid", NewTransId) + " and " + Key("grpname", grpname);
                  },
                  nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}

// Copies the toolbar row and returns its new id for the buttons that hang under it.
std::string TCreateIviewStructure::CopyDefaultButtons(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    // Stays "0" when the old iview has no toolbar row; its user-defined buttons are then copied
    // with that id.
    std::string toolbarId = "0";
    CopyStep step{"CopyDefaultButtons",
                  "qopdef_toolbar",
                  rowcopy::SourceRows(*Qopro, "qopdef_toolbar", "stransid", iviewname),
                  "stype newform defaultbtns",
                  true,
                  [&](TXDS&, TXDS& out) {
                      const std::string id = FreshId(dbm);
                      out.Submit("stransid", NewTransId, "c");
                      out.Submit("qopdef_toolbarid", id, "n");
                      SubmitStamp(dbm, out, true);
                      toolbarId = id;
                      return Key("stransid", NewTransId) + " and stype = 'iview'";
                  },
                  nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
    return toolbarId;
}

// Copies the buttons in their stored row order, with qopdef_toolbar_buttonsrow itself carried
// over, so the sequence is the same in the new toolbar.
void TCreateIviewStructure::CopyUserDefinedButtons(const std::string& NewTransId,
                                                   const std::string& toolbarId) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{
        "CopyUserDefinedButtons",
        "qopdef_toolbar_buttons",
        rowcopy::SourceRows(*Qopro, "qopdef_toolbar_buttons", "gtransid", iviewname,
                            " order by qopdef_toolbar_buttonsrow"),
        "btnname gstype arows:n btncaption btnicon btnaction btnscript btntask btnparentcaption btnparent "
        "btnposition btnvisible btnordno:n qopdef_toolbar_buttonsrow:n",
        false,
        [&](TXDS& row, TXDS& out) {
            out.Submit("gtransid", NewTransId, "c");
            out.Submit("qopdef_toolbarid", toolbarId, "n");
            out.Submit("qopdef_toolbar_buttonsid", FreshId(dbm), "n");
            return Key("gtransid", NewTransId) + " and " +
                   Key("btnname", row.fieldbyname("btnname").AsString());
        },
        nullptr};
    rowcopy::Run(*Qopro, *vxds, *dxds, step);
}
