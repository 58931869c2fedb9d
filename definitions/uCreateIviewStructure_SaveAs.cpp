// Save-As of an iview at the level of its designer rows: every row of the old iview in the designer
// tables, the desktop actions and the toolbar designer tables written again under the new name, in one
// transaction.
#include <exception>
#include <functional>
#include <set>

#include "definitions/IviewDesignerRows.h"
#include "definitions/uAutoPageCreate.h"
#include "definitions/uCreateIviewStructure.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using ivrows::CloseQuietly;

namespace {

bool IsNumber(TFieldType t) {
    using TF = TFieldType;
    for (TF n : {TF::ftSmallint, TF::ftInteger, TF::ftWord, TF::ftFloat, TF::ftCurrency, TF::ftBCD,
                 TF::ftLargeint, TF::ftFMTBcd, TF::ftAutoInc})
        if (t == n) return true;
    return false;
}

// The columns a step copies unchanged: names separated by blanks, ":n" marking a number.
void SubmitCopied(TXDS& from, TXDS& to, const char* columns) {
    for (const std::string& spec : SplitString(columns, " ")) {
        if (spec.empty()) continue;
        const size_t colon = spec.find(':');
        const std::string name = spec.substr(0, colon);
        const TXField& f = from.fieldbyname(name);
        // An empty value of a numeric column goes as a number (no value), not as an empty text.
        const bool number = colon != std::string::npos || (f.AsString().empty() && IsNumber(f.DataType));
        to.Submit(name, f.AsString(), number ? "n" : "c");
    }
}

}  // namespace

namespace {

// What one copy step reads and how it writes each row.
struct CopyStep {
    const char* name;    // the step, for its error text
    std::string table;   // written table
    std::string select;  // the source rows
    const char* copied;  // columns copied unchanged
    bool firstOnly = false;
    // Submits the columns that do not come from the row and answers the write's key.
    std::function<std::string(TXDS& row, TXDS& out)> write;
    // After each written row.
    std::function<void(TXDS& row)> after;
};

}  // namespace

std::string TCreateIviewStructure::GetRowIdByName(const std::string& value, const std::string& table,
                                                  const std::string& column) {
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qopro);
    d->CDS->SetCommandText("select " + table + "id from " + table + " where " + Qopro->dbm->gf->SQLLower +
                           "(" + column + ") = " + QuotedStr(LowerCase(value)));
    d->open();
    std::string id = "0";
    if (!d->isempty()) id = d->fieldbyname(table + "id").AsString();
    d->close();
    return id.empty() ? "0" : id;
}

namespace {

// The rows of `table` whose name column matches the old name without regard to case.
std::string SourceRows(const TGeneralFunctions& g, const std::string& table, const std::string& column,
                       const std::string& oldName, const std::string& more = "") {
    return "select * from " + table + " where " + g.SQLLower + "(" + column +
           ") = " + QuotedStr(LowerCase(oldName)) + more;
}

}  // namespace

// Runs one copy step: reads its rows through dxds and writes each through vxds.
static void RunCopyStep(TQoProvider& qop, TXDS& vxds, TXDS& dxds, const CopyStep& step) {
    const std::string errorText = std::string("Error in ") + step.name + " - ";
    try {
        dxds.close();
        dxds.setbuffered(true);
        dxds.CDS->SetCommandText(step.select);
        dxds.open();
        for (; !dxds.eof(); dxds.next()) {
            vxds.close();
            SubmitCopied(dxds, vxds, step.copied);
            const std::string key = step.write(dxds, vxds);
            vxds.AddOrEdit(step.table, key);
            if (step.after) step.after(dxds);
            if (step.firstOnly) break;
        }
    } catch (const std::exception& e) {
        CloseQuietly(&vxds);
        CloseQuietly(&dxds);
        defsql::Trace(qop, errorText + e.what());
        throw Exception(errorText + e.what());
    }
    CloseQuietly(&vxds);
    CloseQuietly(&dxds);
}

std::string TCreateIviewStructure::SaveAsIview(const std::string& OldTransId, const std::string& NewTransId,
                                               const std::string& NewTransCaption) {
    Trace("SaveAs Iview method starts");
    std::string result;
    TDBManager& dbm = *Qopro->dbm;
    const std::string con = dbm.gf->connectionname;
    try {
        iviewname = OldTransId;
        vxds.reset(dbm.GetXDS(nullptr));
        dxds.reset(dbm.GetXDS(nullptr));
        dxds->setbuffered(true);
        dbm.StartTransaction(con);
        const std::string iviewsId = GetRowIdByName(NewTransId, "dez_iviews", "name");
        UpdateRecordToIviewSQL(NewTransId, NewTransCaption);
        CopyIviewParamProperties(NewTransId);
        CopyColumnProperties(NewTransId, NewTransCaption);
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
        try {
            dbm.RollBack(con);
        } catch (const std::exception&) {
        }
    }
    ReleaseDatasets();
    Trace("SaveAs Iview method ends");
    return result;
}

namespace {

// The bookkeeping columns of a copied row, with sourceid "0" where the table keeps one.
void SubmitStamp(TDBManager& dbm, TXDS& out, bool sourceid) {
    const std::string now = DateTimeToStr(dbm.GetServerDateTime());
    out.Submit("username", dbm.gf->username, "c");
    out.Submit("createdby", dbm.gf->username, "c");
    out.Submit("createdon", now, "d");
    out.Submit("modifiedon", now, "d");
    out.Submit("cancel", "F", "c");
    out.Submit("app_level", "1", "n");
    out.Submit("app_desc", "1", "n");
    if (sourceid) out.Submit("sourceid", "0", "n");
}

std::string FreshId(TDBManager& dbm) {
    return FormatFloat("0", dbm.Gen_id(dbm.Connection));
}

std::string Key(const std::string& column, const std::string& value) {
    return column + " = " + QuotedStr(value);
}

}  // namespace

void TCreateIviewStructure::UpdateRecordToIviewSQL(const std::string& NewTransId,
                                                   const std::string& NewTransCaption) {
    const TGeneralFunctions& g = *Qopro->dbm->gf;
    CopyStep step{"UpdateRecordToIviewSQL",
                  "dez_iviewsql",
                  SourceRows(g, "dez_iviewsql", "iname", iviewname),
                  "ppagecreate stype sql_editor_iviewsqlmain scripttext ddldatatype paramscal "
                  "def_table_paramsmain type task blobno relation_field cat sname iviewparams ordno:n "
                  "isacoretrans includepage",
                  true,
                  [&](TXDS&, TXDS& out) {
                      out.Submit("iname", NewTransId, "c");
                      out.Submit("caption", NewTransCaption, "c");
                      out.Submit("captitle", NewTransCaption + "(" + NewTransId + ")", "c");
                      out.Submit("icaption", NewTransCaption, "c");
                      out.Submit("menuposition", "Default", "c");
                      return Key("iname", NewTransId);
                  },
                  [&](TXDS& row) {
                      Qopro->ExecSQL("update dez_iviewmain SET ppagecreate = " +
                                         QuotedStr(row.fieldbyname("ppagecreate").AsString()) +
                                         " where iname = " + QuotedStr(NewTransId),
                                     "", "", false);
                  }};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

void TCreateIviewStructure::CopyIviewParamProperties(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{"CopyIviewParamProperties",
                  "dez_iviewparams",
                  SourceRows(*dbm.gf, "dez_iviewparams", "iname", iviewname, " order by ordno"),
                  "pname isqueryparam transname stype ppagecreate replacechar fcharcheck validchk captitle "
                  "pcaption datatype dtype pixelwidth:n decimals:n hidden pvalue moe clrcache exp suggestive "
                  "val_exp sql_editor_paramsql scripttext ordno:n picklist_cols param_width:n pord:n deps "
                  "save_value dynamic_param multiselect blobno:n query_name def_table_querycols ddldatatype "
                  "paramscal paramscount iviewparams iviewparamscal",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      const std::string pname = row.fieldbyname("pname").AsString();
                      const std::string key = Key("iname", NewTransId) + " and " + Key("pname", pname);
                      out.Submit("iname", NewTransId, "c");
                      out.Submit("grpfld", NewTransId + pname, "c");
                      // A row the SQL builder made keeps its id; any other row gets a fresh one.
                      if (LowerCase(row.fieldbyname("isqueryparam").AsString()) == "f" ||
                          !defsql::HasRows(*Qopro, "select pname from dez_iviewparams where " + key))
                          out.Submit("dez_iviewparamsid", FreshId(dbm), "n");
                      SubmitStamp(dbm, out, true);
                      return key;
                  },
                  nullptr};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

void TCreateIviewStructure::CopyColumnProperties(const std::string& NewTransId,
                                                 const std::string& NewTransCaption) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{
        "CopyColumnProperties",
        "dez_iviewcols",
        SourceRows(*dbm.gf, "dez_iviewcols", "iname", iviewname, " order by ordno"),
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
            if (LowerCase(row.fieldbyname("isquerycol").AsString()) == "f" ||
                !defsql::HasRows(*Qopro, "select f_name from dez_iviewcols where " + key))
                out.Submit("dez_iviewcolsid", FreshId(dbm), "n");
            SubmitStamp(dbm, out, false);
            return key;
        },
        nullptr};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

std::string TCreateIviewStructure::CopyConditionalFormatting(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    std::string map;
    std::set<std::string> written;  // names of the sets this copy has written
    CopyStep step{"CopyConditionalFormatting",
                  "dez_iviewcformat",
                  SourceRows(*dbm.gf, "dez_iviewcformat", "iname", iviewname),
                  "name",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      const std::string id = FreshId(dbm);
                      const std::string name = row.fieldbyname("name").AsString();
                      out.Submit("iname", NewTransId, "c");
                      out.Submit("dez_iviewcformatid", id, "n");
                      SubmitStamp(dbm, out, true);
                      map += "," + row.fieldbyname("dez_iviewcformatid").AsString() + "=" + id;
                      // A second set of the same column is a row of its own: updating the row the first
                      // set wrote would lose that set and leave its details pointing at no format.
                      if (!written.insert(name).second) return "dez_iviewcformatid = " + id;
                      return Key("iname", NewTransId) + " and " + Key("name", name);
                  },
                  nullptr};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
    map = Trim(map);
    if (StartsStr(",", map)) map.erase(0, 1);
    return Trim(map);
}

void TCreateIviewStructure::CopyCFormatDetails(const std::string& NewTransId, const std::string& map) {
    TDBManager& dbm = *Qopro->dbm;
    TStringList pairs;
    pairs.SetDelimiter(',');
    pairs.SetStrictDelimiter(true);
    pairs.SetDelimitedText(map);
    CopyStep step{"CopyCFormatDetails",
                  "dez_iviewcformatdtl",
                  SourceRows(*dbm.gf, "dez_iviewcformatdtl", "hiname", iviewname),
                  "dez_iviewcformatdtlrow:n cnd font",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      const std::string id = FreshId(dbm);
                      const std::string mapped =
                          pairs.Values(row.fieldbyname("dez_iviewcformatid").AsString());
                      out.Submit("hiname", NewTransId, "c");
                      out.Submit("dez_iviewcformatid", mapped.empty() ? "0" : mapped, "n");
                      out.Submit("dez_iviewcformatdtlid", id, "n");
                      return "dez_iviewcformatdtlid = " + id;
                  },
                  nullptr};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

void TCreateIviewStructure::CopyHyperlinkDetails(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    const TGeneralFunctions& g = *dbm.gf;
    std::unique_ptr<TXDS> values = defsql::NewBufferedXDS(*Qopro);
    std::string newLinkId;
    CopyStep step{
        "CopyHyperlinkDetails",
        "dez_iviewhyplink",
        SourceRows(g, "dez_iviewhyplink", "iname", iviewname),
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
            values->CDS->SetCommandText(
                SourceRows(g, "dez_iviewhypparval", "hiname", iviewname,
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
                vxds->AddOrEdit("dez_iviewhypparval", "dez_iviewhypparvalid = " + id);
            }
            values->close();
        }};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

void TCreateIviewStructure::CopySubtotalDetails(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    std::string headerId;
    CopyStep step{
        "CopySubtotalDetails",
        "dez_iviewsubtotals",
        SourceRows(*dbm.gf, "dez_iviewsubtotals", "iname", iviewname),
        "key_column header header_color footer footer_color caption subtotal_order:n line_space pageskip "
        "total_ontop ordno:n dez_iviewsubtotalsrow:n st_col line_spaceui pageskipui total_ontopui",
        false,
        [&](TXDS& row, TXDS& out) {
            if (headerId.empty()) headerId = GetRowIdByName(NewTransId, "dez_iviewsubtotalshdrs", "hiname");
            out.Submit("iname", NewTransId, "c");
            out.Submit("dez_iviewsubtotalshdrsid", headerId, "n");
            out.Submit("dez_iviewsubtotalsid", FreshId(dbm), "n");
            SubmitStamp(dbm, out, true);
            return Key("iname", NewTransId) + " and " +
                   Key("key_column", row.fieldbyname("key_column").AsString());
        },
        nullptr};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

void TCreateIviewStructure::CopyColumnMergingDetails(const std::string& NewTransId) {
    CopyStep step{"CopyColumnMergingDetails",
                  "dez_iviewcolsmerge",
                  SourceRows(*Qopro->dbm->gf, "dez_iviewcolsmerge", "iname", iviewname),
                  "colname groupid:n groupname",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      out.Submit("iname", NewTransId, "c");
                      return Key("iname", NewTransId) + " and " +
                             Key("colname", row.fieldbyname("colname").AsString());
                  },
                  nullptr};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

void TCreateIviewStructure::CopyIviewDesktopActions(const std::string& NewTransId) {
    CopyStep step{
        "CopyIviewDesktopActions",
        "qoaction",
        SourceRows(*Qopro->dbm->gf, "qoaction", "structname", iviewname, " and structtype = 'iview'"),
        "actionname structtype actnode",
        false,
        [&](TXDS& row, TXDS& out) {
            out.Submit("structname", NewTransId, "c");
            return Key("structname", NewTransId) + " and " +
                   Key("actionname", row.fieldbyname("actionname").AsString());
        },
        nullptr};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

void TCreateIviewStructure::CopyIviewScripts(const std::string& NewTransId, const std::string& iviewsId) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{
        "CopyIviewScripts",
        "dez_iviewscripts",
        SourceRows(*dbm.gf, "dez_iviewscripts", "iname", iviewname),
        "name structname event ctflg caption exp_editor_script sorderno:n fdetails captitle ppagecreate "
        "stype",
        false,
        [&](TXDS& row, TXDS& out) {
            const std::string name = row.fieldbyname("name").AsString();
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
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

void TCreateIviewStructure::CopyToolbarDetails(const std::string& NewTransId) {
    CopyButtonFolderDetails(NewTransId);
    const std::string toolbarId = CopyDefaultButtons(NewTransId);
    CopyUserDefinedButtons(NewTransId, toolbarId);
}

void TCreateIviewStructure::CopyButtonFolderDetails(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{"CopyButtonFolderDetails",
                  "qopdef_toolbar_groups",
                  SourceRows(*dbm.gf, "qopdef_toolbar_groups", "stransid", iviewname),
                  "grpname grpcaption stype grpicon grpposition grpvisible haschild mordno:n grpordno:n",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      const std::string grpname = row.fieldbyname("grpname").AsString();
                      out.Submit("stransid", NewTransId, "c");
                      out.Submit("ngrpname", grpname, "c");
                      out.Submit("dupchk", NewTransId + "iview" + row.fieldbyname("grpcaption").AsString(),
                                 "c");
                      out.Submit("qopdef_toolbar_groupsid", FreshId(dbm), "n");
                      SubmitStamp(dbm, out, true);
                      return Key("stransid", NewTransId) + " and " + Key("grpname", grpname);
                  },
                  nullptr};
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}

std::string TCreateIviewStructure::CopyDefaultButtons(const std::string& NewTransId) {
    TDBManager& dbm = *Qopro->dbm;
    std::string toolbarId = "0";
    CopyStep step{"CopyDefaultButtons",
                  "qopdef_toolbar",
                  SourceRows(*dbm.gf, "qopdef_toolbar", "stransid", iviewname),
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
    RunCopyStep(*Qopro, *vxds, *dxds, step);
    return toolbarId;
}

void TCreateIviewStructure::CopyUserDefinedButtons(const std::string& NewTransId,
                                                   const std::string& toolbarId) {
    TDBManager& dbm = *Qopro->dbm;
    CopyStep step{
        "CopyUserDefinedButtons",
        "qopdef_toolbar_buttons",
        SourceRows(*dbm.gf, "qopdef_toolbar_buttons", "gtransid", iviewname,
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
    RunCopyStep(*Qopro, *vxds, *dxds, step);
}
