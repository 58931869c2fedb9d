// "Save as" of a form at the level of its designer rows: the header, DCs, fields, toolbar, desktop
// actions, scripts, MD maps, fill grids and gen maps of the old transid written again under the new one,
// with fresh record ids and parents pointing to the new rows, in one transaction.
#include "definitions/uCreateStructure.h"

#include <exception>
#include <memory>

#include "data/uDBManager.h"
#include "definitions/DesignerRowCopy.h"
#include "definitions/IviewDesignerRows.h"
#include "definitions/uAutoPageCreate.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using rowcopy::CopyStep;
using rowcopy::FreshId;
using rowcopy::SubmitCopied;
using rowcopy::SubmitStamp;

namespace {

// column + " =" + the quoted value, with nothing between the parts.
std::string Is(const std::string& column, const std::string& value) {
    // Conditions are chained without a blank: Is("stransid", "ordb") followed by "and name = 'x'"
    // reads stransid ='ordb'and name = 'x'. The closing quote ends the value, so the following
    // "and" still stands as a word of its own.
    return column + " =" + QuotedStr(value);
}

std::string Field(TXDS& d, const std::string& column) {
    return d.fieldbyname(column).AsString();
}

// An id map "old=new,old=new" finished: blanks at both ends and a leading "," gone.
std::string FinishedMap(std::string map) {
    // The copy steps put a comma before each pair, so the raw text is ",11=21,12=22" and the
    // finished map "11=21,12=22". An empty map stays empty.
    map = Trim(map);
    if (StartsStr(",", map)) map.erase(0, 1);
    return map;
}

// The new id paired with `oldId` in the map, empty when the map holds no such old id.
std::string Mapped(const TStringList& map, const std::string& oldId) {
    // Callers take an empty answer as a sign to leave the parent column out of the write.
    const int i = map.IndexOfName(oldId);
    return i < 0 ? std::string() : map.ValueFromIndex(i);
}

TStringList SplitMap(const std::string& map) {
    TStringList l;
    l.SetDelimiter(',');
    // With the strict delimiter the commas alone split the text, not blanks. Each part is an
    // "old=new" pair that Mapped looks up by its name.
    l.SetStrictDelimiter(true);
    if (!map.empty()) l.SetDelimitedText(map);
    return l;
}

// The columns a map or fill-grid header row sets anew: the new transid, the form header, the duplicate
// check, a new record id in `idColumn` (and in recid where the table keeps one) and the stamp. Answers the
// key of the write.
std::string SubmitMapHeader(TDBManager& dbm, TXDS& row, TXDS& out, const std::string& NewTransId,
                            const std::string& HeaderId, const char* idColumn, bool recid, std::string& id) {
    // Serves the MD map, fill grid and gen map headers, which share these columns. It runs inside
    // the write callback of a copy step. The new id goes back through `id`, a variable of the
    // caller, so that the callback after the write can link further rows to it.
    const std::string name = Field(row, "name");
    out.Submit("stransid", NewTransId, "c");
    out.Submit("qopdef_tstructid", HeaderId, "n");
    out.Submit("dupchk", NewTransId + name, "c");
    id = FreshId(dbm);
    out.Submit(idColumn, id, "n");
    if (recid) out.Submit("recid", id, "n");
    SubmitStamp(dbm, out, true);
    // The new form's row is identified by transid and name and not by the id drawn above, so names
    // have to be unique within a form.
    return Is("stransid", NewTransId) + "and name = " + QuotedStr(name);
}

}  // namespace

// Copies all designer rows in one transaction. It reports a failure as text and does not throw it;
// an empty answer means the copy was committed. The order matters: the header's id goes into the
// DCs, scripts and maps, and the DC id map goes into the fields.
std::string TCreateStructure::SaveAsTstruct(const std::string& OldTransId, const std::string& NewTransId,
                                            const std::string& NewTransCaption) {
    DebugMsg("SaveAsTstruct module starts");
    std::string result;
    TDBManager& dbm = *Qop->dbm;
    const std::string con = G().connectionname;
    try {
        dbm.StartTransaction(con);
        // The copy methods select their source rows by FName, so it must hold the old transid
        // during the whole run; they receive the new one as a parameter.
        FName = OldTransId;
        // CopyTStructProperties starts from "0" and replaces it when a header row is copied, so
        // "0" means that no row was found.
        const std::string headerId = CopyTStructProperties(NewTransId, NewTransCaption);
        // A form without a header row is no form: the caller must not read back a copy that was never made.
        if (headerId == "0") throw Exception("form " + OldTransId + " not found");
        // The answer pairs old and new DC ids, such as "11=21,12=22"; CopyFieldProperties uses it
        // to hang each field under the copied DC.
        const std::string dcMap = CopyDCProperties(NewTransId, NewTransCaption, headerId);
        CopyFieldProperties(NewTransId, NewTransCaption, dcMap);
        CopyToolbarProperties(NewTransId);
        CopyDesktopActionProperties(NewTransId);
        CopyActionScriptProperties(NewTransId, headerId);
        CopyMDMapProperties(NewTransId, headerId);
        CopyFillGridProperties(NewTransId, headerId);
        CopyGenMapHeaderData(NewTransId, headerId);
        dbm.Commit(con);
    } catch (const std::exception& e) {
        // The text is kept before the rollback. A rollback that fails as well is written to the
        // debug log and does not replace the first error.
        result = std::string("Error in SaveAsTstruct - ") + e.what();
        DebugMsg(result);
        try {
            dbm.RollBack(con);
        } catch (const std::exception& r) {
            DebugMsg(std::string("Error in SaveAsTstruct - ") + r.what());
        }
    }
    // Runs after success and failure alike, so the old transid does not stay in the object.
    FName.clear();
    DebugMsg("SaveAsTstruct module ends");
    return result;
}

// Copies the tstruct_mst_details row that belongs to one copied designer row. The copy steps call
// it after their own write, with the old id to find the source and the new id to link the copy. It
// reads through MXDS and writes through SXDS, which leaves DXDS, where the calling step has its
// rows, untouched.
void TCreateStructure::CopyMasterDetailRow(const std::string& NewTransId, const std::string& OldId,
                                           const std::string& NewId, const std::string& sourcetype,
                                           const std::string& sourcename, const std::string& caption,
                                           const std::string* details) {
    // A row without an id has no master-detail row to find.
    if (Trim(OldId).empty()) return;
    TDBManager& dbm = *Qop->dbm;
    // OldId is joined to the condition without quotes, as a number; a blank one would leave the
    // comparison without a right side.
    ivrows::Query(*MXDS, rowcopy::SourceRows(*Qop, "tstruct_mst_details", "mastertransid", FName,
                                             " and sourceid = " + OldId));
    // A source row without a master-detail row is accepted: nothing is written and no error is
    // raised.
    if (!MXDS->isempty()) {
        TXDS& out = *SXDS;
        out.close();
        out.Submit("sourceid", NewId, "n");
        out.Submit("mastertransid", NewTransId, "c");
        out.Submit("sourcename", sourcename, "c");
        out.Submit("soucecaption", caption, "c");
        out.Submit("sourcetype", sourcetype, "c");
        // DCs pass a text of their own, because their table name changes with the copy, and get
        // dcid 0. The other callers pass none, and both columns are taken from the old row.
        if (details) {
            out.Submit("sourcedetails", *details, "c");
            out.Submit("dcid", "0", "n");
        } else {
            SubmitCopied(*MXDS, out, "sourcedetails dcid:n");
        }
        // Columns listed with ":n" are numbers, the others text, matching the "n" and "c" of
        // Submit. A column added to the table has to be added to this list to be carried over.
        SubmitCopied(*MXDS, out,
                     "sourcetransid sourcerules sleveno:n sordno:n fsordno:n moe dcname fnum:n fldordno:n "
                     "trackchanges trackchangesmadeby selectedusers selectedfields fieldtype purpose");
        const std::string id = FreshId(dbm);
        // Read once, so created and modified times of the new row are equal.
        const std::string now = DateTimeToStr(dbm.GetServerDateTime());
        out.Submit("tstruct_mst_detailsid", id, "n");
        out.Submit("cancel", "F", "c");
        out.Submit("username", G().username, "c");
        out.Submit("createdby", G().username, "c");
        out.Submit("createdon", now, "d");
        out.Submit("modifiedon", now, "d");
        out.Submit("app_level", "1", "n");
        SubmitCopied(*MXDS, out, "app_desc:n app_slevel:n cancelremarks wfroles wkid mapname");
        // The key is the id just drawn, so the copy is written as a row of its own even if the new
        // form already has a row with the same source name.
        out.AddOrEdit("tstruct_mst_details", "tstruct_mst_detailsid =" + id);
        out.close();
    }
    MXDS->close();
}

// ---- header, DCs and fields

std::string TCreateStructure::CopyTStructProperties(const std::string& NewTransId,
                                                    const std::string& NewTransCaption) {
    TDBManager& dbm = *Qop->dbm;
    // The callbacks capture this by reference. It keeps "0" when the step finds no source row,
    // which SaveAsTstruct treats as a missing form.
    std::string headerId = "0";
    CopyStep step{
        "CopyTStructProperties",
        "qopdef_tstruct",
        rowcopy::SourceRows(*Qop, "qopdef_tstruct", "ntransid", FName),
        "fieldcount:n purpose isacoretrans ttrackchanges trackchanges trackchangesmadeby "
        "trackchangesfield selectuserlist selectfieldlist tattachment attachment tlistview listview "
        "schema tworkflow workflow savecontrolfield deletecontrolfield cstring allfillgrids "
        "allgenmaps allmdmaps layouttype structname qolibrary savecontrolfielddl deletecontrolfielddl",
        true,
        [&](TXDS&, TXDS& out) {
            // Caption, title and menu position are set anew. For the transid "ordb" and the
            // caption "Orders B" the title becomes "ordb(Orders B)"; the position is "Default"
            // whatever the old form had.
            out.Submit("ntransid", NewTransId, "c");
            out.Submit("caption", NewTransCaption, "c");
            out.Submit("menuposition", "Default", "c");
            out.Submit("pcaptitle", NewTransId + "(" + NewTransCaption + ")", "c");
            headerId = FreshId(dbm);
            out.Submit("qopdef_tstructid", headerId, "n");
            SubmitStamp(dbm, out, true);
            return Is("ntransid", NewTransId);
        },
        [&](TXDS& row) {
            // Here `row` is still the old header, so it supplies the old id, while headerId
            // already holds the id drawn in the write callback.
            CopyMasterDetailRow(NewTransId, Field(row, "qopdef_tstructid"), headerId, "Tstruct", NewTransId,
                                NewTransCaption);
        }};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
    return headerId;
}

std::string TCreateStructure::CopyDCProperties(const std::string& NewTransId,
                                               const std::string& NewTransCaption,
                                               const std::string& HeaderId) {
    TDBManager& dbm = *Qop->dbm;
    // These variables link the two callbacks of a step: the write sets id, caption and table for a
    // row, and the callback after it reads them. They are overwritten with each DC, while map
    // grows over all rows.
    std::string map, id, caption, table;
    CopyStep step{"CopyDCProperties",
                  "qopdef_dc",
                  rowcopy::SourceRows(*Qop, "qopdef_dc", "stransid", FName),
                  "ctdc:n dropdc field_maxnum:n type asgrid tablecount:n allowchange allowempty adddcrows "
                  "deletedcrows popup purpose tdcs alldcs dcflag structname fcharcheck validchk",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      const std::string name = Field(row, "name");
                      // The DC "dc1" stands for the form itself: it takes the new form caption,
                      // the header's id as sourceid and the map name "ad_nf1". Other DCs keep
                      // their caption and get "0" and an empty map name.
                      const bool first = LowerCase(name) == "dc1";
                      caption = first ? NewTransCaption : Field(row, "caption");
                      // The table name is built from the new transid and the DC number: "ordb"
                      // with ctdc 3 gives "ordb3". The copy therefore does not point to the old
                      // form's table.
                      table = NewTransId + Field(row, "ctdc");
                      out.Submit("stransid", NewTransId, "c");
                      out.Submit("sourceid", first ? HeaderId : "0", "n");
                      out.Submit("mapname", first ? "ad_nf1" : "", "c");
                      out.Submit("caption", caption, "c");
                      out.Submit("qopdef_tstructid", HeaderId, "n");
                      out.Submit("name", name, "c");
                      out.Submit("dupchk_dccaption", NewTransId + caption, "c");
                      // The columns for the old table name get the new name too, so none of these
                      // four carries over a name from the source form.
                      for (const char* c : {"tablename", "toldtablename", "replacechar", "oldtablename"})
                          out.Submit(c, table, "c");
                      out.Submit("deleteoldtable", "", "c");
                      id = FreshId(dbm);
                      out.Submit("qopdef_dcid", id, "n");
                      SubmitStamp(dbm, out, false);
                      return Is("stransid", NewTransId) + Is("and name", name);
                  },
                  [&](TXDS& row) {
                      // Both ids are known only at this point: the old one from the source row and
                      // the new one from the write callback. FinishedMap later removes the comma
                      // in front of the first pair.
                      map += "," + Field(row, "qopdef_dcid") + "=" + id;
                      // For the table "ordb3" in a grid DC the text reads "Tablename:ordb3,
                      // Grid:True". It is built anew because the old text would name the old
                      // table.
                      const std::string details = "Tablename:" + table + ", Grid:" +
                                                  (LowerCase(Field(row, "asgrid")) == "t" ? "True" : "False");
                      CopyMasterDetailRow(NewTransId, Field(row, "qopdef_dcid"), id, "DC", Field(row, "name"),
                                          caption, &details);
                  }};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
    return FinishedMap(map);
}

void TCreateStructure::CopyFieldProperties(const std::string& NewTransId, const std::string& NewTransCaption,
                                           const std::string& DcIdMap) {
    TDBManager& dbm = *Qop->dbm;
    // Split once before the step runs; the write callback then looks up each field's DC in it.
    const TStringList dcs = SplitMap(DcIdMap);
    std::string id;
    CopyStep step{
        "CopyFieldProperties",
        "coretstructhdr",
        rowcopy::SourceRows(*Qop, "coretstructhdr", "stransid", FName),
        "dcname name caption",
        false,
        [&](TXDS& row, TXDS& out) {
            const std::string name = Field(row, "name");
            out.Submit("stransid", NewTransId, "c");
            // The text shown for the first DC contains the form caption, so it is rebuilt, for
            // example as "Orders B(dc1)". Fields of other DCs keep their old text.
            out.Submit(
                "dcselect",
                LowerCase(Field(row, "dcname")) == "dc1" ? NewTransCaption + "(dc1)" : Field(row, "dcselect"),
                "c");
            // Replaces the old DC id by the id of the copied DC. When the map has no partner for
            // it, dcid is left out of the write, so the new field does not point to a DC of the
            // old form.
            const std::string dcid = Mapped(dcs, Field(row, "dcid"));
            if (!dcid.empty()) out.Submit("dcid", dcid, "n");
            out.Submit("dupchk", NewTransId + name, "c");
            out.Submit("dupchkname", NewTransId + name, "c");
            // Carries over the field's remaining properties unchanged. The columns dcid, dcselect
            // and the duplicate checks are missing from the list because they were set above.
            SubmitCopied(
                row, out,
                "asgrid assgrid ctdc:n numone:n field_maxnum:n ctfield:n customdatatype datatype datawidth:n "
                "fdecimal:n modeofentry qop_web_sqlexp_val_def_restrad sql_editor_detail suggestive "
                "refreshonsave autoselect selectform_ savenormalized sql_editor_test sql_editor_sqltext "
                "sqlexta "
                "ptableid firstcolvalue tablename windowwidth:n windowheight:n datasource sourcefield "
                "sourcetable refreshonsav autoselect_sql combobox_sql dynamicfiltercnt:n selectform "
                "fromtransid "
                "selectfield tname sql_editor_sqltextform windowwidth_form:n windowheight_form:n "
                "datasource_form savenormalized_form refreshonsave_form autoselect_form combobox_form master "
                "v_sql splitcolumns source suggestive_fill customtype exp_editor_expression "
                "exp_editor_validateexpression purpose hidden allowempty readonly allowduplicate savevale "
                "fdetails frules createafter ordno:n sorderno:n fldordno:n type setcarry onlypositive "
                "applycomma clienvalidation tabstop mask pattern pwdchar hint searchsql displaydetails "
                "componenttype separator formcaption radiotype ads_trigger def_list mastertstruct "
                "masterfield "
                "hideinsearch namecheck replacechar fcharcheck validchk namevalid:n seqactiveddl prefixddl "
                "def_sequence def_table pprefix pprefixfield pstartingno:n pactive pnoofdigits:n defproperty "
                "vvdata dsf fromtransid_sql selectflddl datasource_formddl datasourceddl mastertstructddl "
                "masterflddl pmetadata createafterddl masterdl cdatatype pwdalphachar pwdlength:n "
                "pwdexpiry:n "
                "apidefname apifieldname");
            id = FreshId(dbm);
            out.Submit("coretstructhdrid", id, "n");
            SubmitStamp(dbm, out, true);
            // A field is identified by transid and name, without its DC, which fits the duplicate
            // check built from the same two parts.
            return Is("stransid", NewTransId) + Is("and name", name);
        },
        [&](TXDS& row) {
            CopyMasterDetailRow(NewTransId, Field(row, "coretstructhdrid"), id, "Inputfield",
                                Field(row, "name"), Field(row, "caption"));
        }};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
}

// ---- toolbar, button folders and scripts

void TCreateStructure::CopyToolbarProperties(const std::string& NewTransId) {
    // Folders carry no toolbar id and can be copied on their own. The default buttons must come
    // before the user's buttons, because their row supplies the toolbar id that those refer to.
    CopyButtonFolderDetails(NewTransId);
    const std::string toolbarId = CopyDefaultButtons(NewTransId);
    CopyUserDefinedButtons(NewTransId, toolbarId);
}

void TCreateStructure::CopyButtonFolderDetails(const std::string& NewTransId) {
    TDBManager& dbm = *Qop->dbm;
    CopyStep step{"CopyButtonFolderDetails",
                  "qopdef_toolbar_groups",
                  rowcopy::SourceRows(*Qop, "qopdef_toolbar_groups", "stransid", FName),
                  "grpname grpcaption stype grpicon grpposition grpvisible haschild mordno:n grpordno:n",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      const std::string grpname = Field(row, "grpname");
                      // The group name goes into two columns: ngrpname here and grpname through
                      // the list of copied columns.
                      out.Submit("ngrpname", grpname, "c");
                      out.Submit("stransid", NewTransId, "c");
                      // The check text joins transid, the word "tstruct" and the folder's caption,
                      // while the key of the write goes by the folder's name.
                      out.Submit("dupchk", NewTransId + "tstruct" + Field(row, "grpcaption"), "c");
                      out.Submit("qopdef_toolbar_groupsid", FreshId(dbm), "n");
                      SubmitStamp(dbm, out, true);
                      return Is("stransid", NewTransId) + "and grpname = " + QuotedStr(grpname);
                  },
                  nullptr};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
}

std::string TCreateStructure::CopyDefaultButtons(const std::string& NewTransId) {
    TDBManager& dbm = *Qop->dbm;
    // Stays "0" when the form has no toolbar row; the user's buttons are then written with toolbar
    // id 0.
    std::string toolbarId = "0";
    CopyStep step{"CopyDefaultButtons",
                  "qopdef_toolbar",
                  rowcopy::SourceRows(*Qop, "qopdef_toolbar", "stransid", FName),
                  "stype newform defaultbtns",
                  true,
                  [&](TXDS&, TXDS& out) {
                      out.Submit("stransid", NewTransId, "c");
                      toolbarId = FreshId(dbm);
                      out.Submit("qopdef_toolbarid", toolbarId, "n");
                      SubmitStamp(dbm, out, true);
                      // The key is the transid alone, so a form is expected to have one toolbar
                      // row.
                      return Is("stransid", NewTransId);
                  },
                  nullptr};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
    return toolbarId;
}

void TCreateStructure::CopyUserDefinedButtons(const std::string& NewTransId, const std::string& ToolbarId) {
    TDBManager& dbm = *Qop->dbm;
    CopyStep step{"CopyUserDefinedButtons",
                  "qopdef_toolbar_buttons",
                  rowcopy::SourceRows(*Qop, "qopdef_toolbar_buttons", "gtransid", FName,
                                      " order by qopdef_toolbar_buttonsrow"),
                  "btnname gstype arows:n btncaption btnicon btnaction btnscript btnapi btntask "
                  "btnparentcaption btnparent "
                  "btnposition btnvisible btnordno:n qopdef_toolbar_buttonsrow:n",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      // This table keeps the form in gtransid and not in stransid, both when
                      // reading and in the key. Its rows get a new id but no stamp.
                      out.Submit("gtransid", NewTransId, "c");
                      out.Submit("qopdef_toolbarid", ToolbarId, "n");
                      out.Submit("qopdef_toolbar_buttonsid", FreshId(dbm), "n");
                      return Is("gtransid", NewTransId) + "and btnname = " + QuotedStr(Field(row, "btnname"));
                  },
                  nullptr};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
}

void TCreateStructure::CopyActionScriptProperties(const std::string& NewTransId,
                                                  const std::string& HeaderId) {
    TDBManager& dbm = *Qop->dbm;
    std::string id;
    CopyStep step{"CopyActionScriptProperties",
                  "qopdef_script",
                  rowcopy::SourceRows(*Qop, "qopdef_script", "stransid", FName),
                  "name caption structname recid:n control_type event type fldflg:n object ctflg ctdc:n "
                  "exp_editor_script js_editor_script scriptparams purpose active sorderno:n fdetails",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      // The script is linked to the copied header. Its qopdef_scriptid is drawn
                      // anew, while recid is among the columns taken over unchanged.
                      out.Submit("stransid", NewTransId, "c");
                      out.Submit("qopdef_tstructid", HeaderId, "n");
                      id = FreshId(dbm);
                      out.Submit("qopdef_scriptid", id, "n");
                      SubmitStamp(dbm, out, true);
                      return Is("stransid", NewTransId) + "and name = " + QuotedStr(Field(row, "name"));
                  },
                  [&](TXDS& row) {
                      // The name and caption come from the old row, since the copy keeps both; the
                      // ids alone differ.
                      CopyMasterDetailRow(NewTransId, Field(row, "qopdef_scriptid"), id, "Script",
                                          Field(row, "name"), Field(row, "caption"));
                  }};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
}

// ---- desktop actions, maps and fill grids

void TCreateStructure::CopyDesktopActionProperties(const std::string& NewTransId) {
    // These rows are linked by structname and have no record id drawn, no stamp and no
    // master-detail row. The key is the structure name with the action name.
    CopyStep step{"CopyDesktopActionProperties",
                  "qoaction",
                  rowcopy::SourceRows(*Qop, "qoaction", "structname", FName),
                  "actionname structtype actnode",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      out.Submit("structname", NewTransId, "c");
                      return Is("structname", NewTransId) +
                             "and actionname = " + QuotedStr(Field(row, "actionname"));
                  },
                  nullptr};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
}

void TCreateStructure::CopyMDMapProperties(const std::string& NewTransId, const std::string& HeaderId) {
    TDBManager& dbm = *Qop->dbm;
    std::string id;
    CopyStep step{
        "CopyMDMapProperties",
        "Qopdef_mdmap",
        rowcopy::SourceRows(*Qop, "qopdef_mdmap", "stransid", FName),
        "name caption ctmd:n dcname ctdc:n field_maxnum:n mastertransaction mastertransid masterfield "
        "detailfield mastersearchfield detailsearchfield mastertable updatetype controlfield maptext "
        "purpose extended append initondel onapprove onreject tmdmap allmdmaps mdmapflag fdetails "
        "structname dcselect masterfielddl detailfielddl mastersearchfielddl detailsearchfielddl "
        "controlfielddl active definebyscript",
        false,
        [&](TXDS& row, TXDS& out) {
            // The false leaves recid out of the write, unlike for fill grids and gen maps. The id
            // ends up in the local variable that the callback below passes on.
            return SubmitMapHeader(dbm, row, out, NewTransId, HeaderId, "qopdef_mdmapid", false, id);
        },
        [&](TXDS& row) {
            CopyMasterDetailRow(NewTransId, Field(row, "qopdef_mdmapid"), id, "Mdmaps", Field(row, "name"),
                                Field(row, "caption"));
        }};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
}

void TCreateStructure::CopyFillGridProperties(const std::string& NewTransId, const std::string& HeaderId) {
    // The header copy has to finish first: its answer pairs old and new fill grid ids, and the
    // detail rows need the complete map to find their new parent.
    CopyFillGridDetail(NewTransId, CopyFillGridHeader(NewTransId, HeaderId));
}

std::string TCreateStructure::CopyFillGridHeader(const std::string& NewTransId, const std::string& HeaderId) {
    TDBManager& dbm = *Qop->dbm;
    std::string map, id;
    CopyStep step{
        "CopyFillGridHeader",
        "qopdef_fillgrid",
        rowcopy::SourceRows(*Qop, "qopdef_fillgrid", "stransid", FName),
        "name caption ctfg dcname purpose ctdc:n field_maxnum:n frules fdetails type "
        "qop_web_sqlexp_val_def_restrad sql_editor_sql targetdc mapdgpfield multiselect autoshow vvalidate "
        "executeonsave firmbind sourcedc selecton footerstring exp_editor_validateexpression addrows "
        "columnproperty autoselectallrows tfillgrid allfillgrids fgflag grpfield structname dcselect "
        "replacechar "
        "fcharcheck validchk filtersql",
        false,
        [&](TXDS& row, TXDS& out) {
            return SubmitMapHeader(dbm, row, out, NewTransId, HeaderId, "qopdef_fillgridid", true, id);
        },
        [&](TXDS& row) {
            // Collects the id pairs for CopyFillGridDetail, in the same form as the DC map.
            map += "," + Field(row, "qopdef_fillgridid") + "=" + id;
            CopyMasterDetailRow(NewTransId, Field(row, "qopdef_fillgridid"), id, "FillGrid",
                                Field(row, "name"), Field(row, "caption"));
        }};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
    return FinishedMap(map);
}

void TCreateStructure::CopyFillGridDetail(const std::string& NewTransId, const std::string& IdMap) {
    TDBManager& dbm = *Qop->dbm;
    const TStringList grids = SplitMap(IdMap);
    CopyStep step{"CopyFillGridDetail",
                  "qopdef_fillgriddtl",
                  rowcopy::SourceRows(*Qop, "qopdef_fillgriddtl", "htransid", FName),
                  "sourcefield qopdef_fillgriddtlrow:n sourcecaption targetfield targetfielddl",
                  false,
                  [&](TXDS& row, TXDS& out) {
                      out.Submit("htransid", NewTransId, "c");
                      // With the map "31=41", a detail row of fill grid 31 is written under 41. An
                      // old id without a partner leaves the parent column out of the write.
                      const std::string grid = Mapped(grids, Field(row, "qopdef_fillgridid"));
                      if (!grid.empty()) out.Submit("qopdef_fillgridid", grid, "n");
                      const std::string id = FreshId(dbm);
                      out.Submit("qopdef_fillgriddtlid", id, "n");
                      // Keyed by the fresh id: two fill grids that share a source field keep a row each.
                      return "qopdef_fillgriddtlid =" + id;
                  },
                  nullptr};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
}

void TCreateStructure::CopyGenMapHeaderData(const std::string& NewTransId, const std::string& HeaderId) {
    TDBManager& dbm = *Qop->dbm;
    std::string id;
    CopyStep step{
        "CopyGenMapHeaderData",
        "qopdef_genmap",
        rowcopy::SourceRows(*Qop, "qopdef_genmap", "stransid", FName),
        "name caption ctgm:n dcname ctdc:n field_maxnum:n targettstruct targettrasid basedondc "
        "controlfieldname schemaoftarget onpost purpose active onapprove onreject tgmap gmapflag "
        "fdetails frules groupfield structname dcselect controlfieldnameddl schemaoftargetddl posttype "
        "postevent",
        false,
        [&](TXDS& row, TXDS& out) {
            // A copied gen map lists itself alone, whatever the old row held.
            out.Submit("allgenmaps", Field(row, "name"), "c");
            // The true writes the new id into recid as well as into qopdef_genmapid, so both
            // columns of the copy agree.
            return SubmitMapHeader(dbm, row, out, NewTransId, HeaderId, "qopdef_genmapid", true, id);
        },
        [&](TXDS& row) {
            CopyMasterDetailRow(NewTransId, Field(row, "qopdef_genmapid"), id, "Genmap", Field(row, "name"),
                                Field(row, "caption"));
            // The detail rows are copied at once, one gen map at a time, while the old and new ids
            // are both at hand; no id map is needed as for fill grids.
            CopyGenMapDetailsData(Field(row, "qopdef_genmapid"), id);
        }};
    rowcopy::Run(*Qop, *SXDS, *DXDS, step);
}

void TCreateStructure::CopyGenMapDetailsData(const std::string& OldId, const std::string& NewId) {
    // A gen map without an id has no details to find.
    if (Trim(OldId).empty()) return;
    TDBManager& dbm = *Qop->dbm;
    // The step over the gen map headers is still running on DXDS when this method is called, so
    // the details are read through a buffered dataset of their own.
    std::unique_ptr<TXDS> details = defsql::NewBufferedXDS(*Qop);
    // Rows are chosen by the old gen map's id and not by transid, so FName plays no part here.
    // OldId stands unquoted in the statement as a number.
    CopyStep step{"CopyGenMapDetailsData",
                  "Qopdef_genmapdtl",
                  "select * from qopdef_genmapdtl where qopdef_genmapid = " + OldId,
                  "qopdef_genmapdtlrow sourcefrom source fsource sourcedcasgridui sourcedcasgrid targetfield "
                  "targetrow issourcekeyfield fsourceddl targetfielddl sourcedl",
                  false,
                  [&](TXDS&, TXDS& out) {
                      // The parent is replaced by the new gen map's id, and each detail row is
                      // keyed by its own fresh id, so rows with the same target field stay
                      // separate.
                      out.Submit("qopdef_genmapid", NewId, "n");
                      const std::string id = FreshId(dbm);
                      out.Submit("Qopdef_genmapdtlid", id, "n");
                      return "Qopdef_genmapdtlid =" + id;
                  },
                  nullptr};
    rowcopy::Run(*Qop, *SXDS, *details, step);
}
