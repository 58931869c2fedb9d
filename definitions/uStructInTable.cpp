/*
 * Copies stored form definitions into relational tables, one form at a time or all in turn.
 * Structwise deletes the form's old rows, loads its model and runs the save steps in order, all in
 * one transaction; a step reports failure through ErrMsg, which Structwise turns into a rollback.
 * The steps share the datasets x and xl, the model sdef, the current XML nodes and some scratch
 * lists, so they rely on the set-up made by Structwise and on their order. On PostgreSQL, field
 * and DC rows can be held back and written together. Progress and errors go to dataupd.txt.
 */
#include "definitions/uStructInTable.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "definitions/uAutoPageCreate.h"
#include "definitions/uGetDependencies.h"
#include "foundation/FileHelpers.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* const kUnit = "uStructInTable";

std::string Flag(bool b) {
    return b ? "T" : "F";
}

// The pop-up DC rows carry their flags in lower case, unlike the rows of the other tables.
std::string LowerFlag(bool b) {
    return b ? "t" : "f";
}

// "T" when the value is exactly "True".
std::string TrueFlag(const std::string& v) {
    return v == "True" ? "T" : "F";
}

// The value of property `code` of `e`: its text; empty when the property (or the element) is missing.
std::string Prop(const TXMLNode& e, const std::string& code) {
    if (!e) return {};
    const TXMLNode p = e.FindNode(code);
    return p ? p.NodeValue() : std::string();
}

// A null element gives a null child, so lookups can be chained, as in Child(Child(inode, a), b),
// with one test at the end.
TXMLNode Child(const TXMLNode& e, const std::string& name) {
    return e ? e.FindNode(name) : TXMLNode();
}

// One line per child node of `e`, its value (empty for a node without one).
void AddNodeValues(TStringList& list, const TXMLNode& e) {
    if (!e) return;
    for (const TXMLNode& n : e.ChildNodes()) list.Add(n.NodeValue());
}

// The values of the child nodes of `e` joined by ",".
std::string JoinedNodeValues(const TXMLNode& e) {
    std::string out;
    if (!e) return out;
    // A flag instead of a test for empty text keeps the separator after an empty first value: ""
    // and "b" give ",b", not "b".
    bool first = true;
    for (const TXMLNode& n : e.ChildNodes()) {
        out += Concat(first ? "" : ",", n.NodeValue());
        first = false;
    }
    return out;
}

// Picks out one row of a form, for example tstruct = 'sinv' and FName = 'amount'. The values are
// quoted here, while the column name goes in as it is.
std::string Where(const std::string& name, const std::string& column, const std::string& value) {
    return "tstruct = " + QuotedStr(name) + " and " + column + " = " + QuotedStr(value);
}

}  // namespace

std::string DataUpdateLogPath(const TGeneralFunctions& gf) {
    // The first setting that is not blank wins: the log folder, then the start path, then the
    // program's own folder.
    const std::string folder = !Trim(gf.LogFolder).empty()   ? gf.LogFolder
                               : !Trim(gf.StartPath).empty() ? gf.StartPath
                                                             : foundation_files::ProgramFolder();
    return IncludeTrailingPathDelimiter(NativePath(folder)) + "dataupd.txt";
}

// Two datasets are needed because saveDC writes a pop-up row through xl while its own row in x is
// still being filled.
TstructInTable::TstructInTable(TQoProvider* Qopro)
    : qop(Qopro), logPath_(DataUpdateLogPath(*Qopro->dbm->gf)) {
    x = qop->dbm->GetXDS(nullptr);
    xl = qop->dbm->GetXDS(nullptr);
    ForceDirectories(ExtractFilePath(logPath_));  // a failure is the write's to tell
    // Empties the log, so it holds just what this object writes.
    WriteFileBytes(logPath_, std::string());
}

TstructInTable::~TstructInTable() {
    // Each dataset has its own guard: a failure to close x must not keep xl open, and no exception
    // may leave a destructor.
    for (TXDS* d : {x.get(), xl.get()}) {
        try {
            if (d) d->close();
        } catch (const std::exception&) {
        }
    }
}

// Raises when the log cannot be written, which makes the running step fail. The steps' handlers
// call this as well; a second failure there leaves the step as an exception and reaches the
// handler in Structwise, which rolls the form back.
void TstructInTable::WriteLog(const std::string& line) {
    if (const int error = foundation_files::AppendToFile(logPath_, line + "\r\n"))
        throw EInOutError("Cannot write to \"" + logPath_ + "\": " + std::generic_category().message(error));
}

void TstructInTable::LogError(const std::string& routine, const std::string& message) {
    if (qop) defsql::Log(*qop, kUnit, routine, message);
}

// Inside a PostgreSQL transaction, Post then keeps rows back in x until WriteDeferred. With
// another driver, no connection or no open transaction, rows are written as they are posted and
// heldRows_ stays empty, so WriteHeldRows has nothing to do. heldRows_ lists the names of the rows
// held, in order.
void TstructInTable::HoldRows() {
    db::IDbConnection* driver = qop->dbm->Connection ? qop->dbm->Connection->DriverConnection() : nullptr;
    x->DeferInserts = driver && driver->Kind() == "postgre" && driver->InTransaction();
    heldRows_.clear();
}

// Switches holding off and forgets what is left. The later steps use the same x, so a step that
// holds rows has to end with this on all its ways out.
void TstructInTable::DropHeldRows() {
    x->DeferInserts = false;
    x->DropDeferred();
    heldRows_.clear();
}

// To be called after each Post of a step that holds rows. With two names listed, a third held row
// makes DeferredLeft 3, and 3 > 2 adds its name; a row written at once leaves the count at 0 and
// adds nothing.
void TstructInTable::Posted(const std::string& name) {
    if (x->DeferredLeft() > heldRows_.size()) heldRows_.push_back(name);
}

// False means the error is already logged and set in ErrMsg, the held rows are dropped and the
// calling step has to return. With nothing held the answer is true.
bool TstructInTable::WriteHeldRows(const char* routine) {
    if (heldRows_.empty()) return true;
    try {
        x->WriteDeferred();
        heldRows_.clear();
        return true;
    } catch (const std::exception& e) {
        // The rows still left start with the refused one. With 5 held and 3 left the index is 5 -
        // 3 = 2, the third name. The clamp keeps the index in range: 0 left would name the last
        // row, more than 5 the first. The name is copied before DropHeldRows clears the list.
        const std::string refused =
            heldRows_[heldRows_.size() - std::clamp<size_t>(x->DeferredLeft(), 1, heldRows_.size())];
        DropHeldRows();
        LogError(routine, e.what());
        WriteLog("Error in - " + refused + ": " + e.what());
        ErrMsg = e.what();
        return false;
    }
}

// Fills a column of a row found by the condition, so that row must already be in the table: it has
// to be posted and, where rows are held back, written out first.
void TstructInTable::WriteLongText(TXDS& d, const std::string& column, const std::string& table,
                                   const std::string& where, const std::string& text) {
    TStringStream stm(text);
    d.WriteStream(column, table, where, stm, false);
}

// ---------------------------------------------------------------------------------------------------
// The whole form

void TstructInTable::Structwise(const std::string& name) {
    // Rewrites all rows of one form. The outcome is in ErrMsg, empty on success; a standard
    // exception is caught here and not passed on, so saveallstruct can go on with the next form.
    TDBManager& dbm = *qop->dbm;
    const std::string connection = dbm.gf->connectionname;
    // Declared outside the try block so that the model sdef points to lives until the end of the
    // call.
    std::unique_ptr<TStructDef> model;
    std::unique_ptr<TGetDependencies> deps;
    try {
        // Work left open by earlier calls is committed first, so a rollback below takes back this
        // form's rows alone.
        if (dbm.InTransaction()) dbm.Commit(connection);
        WriteLog("Updating tstruct " + name);
        // The old rows go in the same transaction as the new ones: a failed rewrite keeps them.
        dbm.StartTransaction(connection);
        DeleteTStructRows(name);
        model = std::make_unique<TStructDef>(*qop, name, "", "");
        sdef = model.get();
        xnode = sdef->XML().DocumentElement();
        // A factory set in NewDependencies replaces the standard collector. Both work on the
        // document of the model loaded above.
        deps = NewDependencies ? NewDependencies(qop, name, sdef->XML())
                               : std::make_unique<TGetDependencies>(qop, name, sdef->XML());
        deps->StoreInTable = true;
        // The loop reads any text in ErrMsg as a failed step, so a message left by an earlier form
        // has to go first.
        ErrMsg.clear();
        // The order matters: saveDC takes xnode as saveflds left it, and saveMDMaps clears the
        // nodes when it ends. The two steps after that set xnode again for themselves.
        const std::pair<void (TstructInTable::*)(const std::string&), const char*> steps[] = {
            {&TstructInTable::SaveTStruct, "save tstruct - "},
            {&TstructInTable::saveflds, "save fields - "},
            {&TstructInTable::saveDC, "save dc - "},
            {&TstructInTable::saveMDMaps, "save mdmaps - "},
            {&TstructInTable::saveGenmaps, "save genmaps - "},
            {&TstructInTable::saveFillgrid, "save fillgrids - "},
        };
        for (const auto& [step, prefix] : steps) {
            (this->*step)(name);
            // The first failing step ends the form. Its message gets the step's prefix here and
            // the form's name in the handler, as in "Error in - sinv: save fields - ...".
            if (!ErrMsg.empty()) throw Exception(prefix + ErrMsg);
        }
        deps->GetDependencies();
        if (!deps->ErrStr.empty()) throw Exception("GetDependencies - " + deps->ErrStr);
        dbm.Commit(connection);
    } catch (const std::exception& e) {
        LogError("Structwise", e.what());
        // A failing rollback is passed over so that the error that caused it is the one reported;
        // the same goes for the log entry below.
        try {
            if (dbm.InTransaction()) dbm.RollBack(connection);
        } catch (const std::exception&) {
        }
        ErrMsg = "Error in - " + name + ": " + e.what();
        try {
            WriteLog(ErrMsg);
        } catch (const std::exception&) {
        }
    }
    // Both refer to the model, which is destroyed when this call returns.
    sdef = nullptr;
    xnode = TXMLNode();
}

std::string TstructInTable::saveallstruct() {
    // Goes through all stored forms even when some fail. ErrMsg is renewed for each form, so
    // failed remembers that there was an error, and ErrMsg ends up with the last form's result.
    ErrMsg.clear();
    bool failed = false;
    std::vector<std::pair<std::string, std::string>> forms;
    {
        // The list is read to the end and its dataset freed before the first form is handled,
        // because Structwise commits and rolls back transactions while it works.
        std::unique_ptr<TXDS> list(qop->dbm->GetXDS(nullptr));
        list->SetSqlText("select name,updatedon from tstructs");
        list->open();
        for (list->first(); !list->eof(); list->next())
            forms.emplace_back(list->fieldbyname("name").AsString(),
                               list->fieldbyname("updatedon").AsString());
        list->close();
    }
    for (const auto& [name, updatedon] : forms) {
        // SaveTStruct stores this time in the form's UpdatedOn column, so it has to be set before
        // the call.
        getupdtime = updatedon;
        Structwise(name);
        if (!ErrMsg.empty()) failed = true;
    }
    return failed ? "Error in data generation. Please refer 'dataupd.txt' file."
                  : "Data generated successfully";
}

// Names the nine tables that the save steps fill. A table added to a step has to be added here as
// well, or each run would leave the former rows beside the new ones.
void TstructInTable::DeleteTStructRows(const std::string& name) {
    for (const char* table : {"qoptstructs", "qopflds", "qopdc", "qoppopdc", "qopmdmaps", "qopgenmaps",
                              "qopgenmapdtl", "qopfillgrid", "qopfgdtl"})
        qop->ExecSQL(std::string("delete from ") + table + " where tstruct = " + QuotedStr(name), "", "",
                     false);
}

// Writes the form's main row. The form's own properties hang on the first child of the root, so a
// definition without that element ends the step with an error.
void TstructInTable::SaveTStruct(const std::string& name) {
    try {
        inode = xnode ? xnode.FirstChild() : TXMLNode();
        if (!inode || inode.NodeType() != TNodeType::ntElement)
            throw Exception("The form " + name + " has no stored definition");
        x->close();
        WriteLog(" Updating TStruct :" + name);
        // A form without this element gets "F" for both flags and empty lists of fields and users.
        const TXMLNode a6 = Child(inode, formcode::kStructTrackChanges);
        x->Append("QopTStructs");
        x->Submit("tstruct", name, "c");
        x->Submit("caption", sdef->Caption, "c");
        x->Submit("SaveCtrlFld", sdef->savecontrol, "c");
        x->Submit("DelCtrlFld", sdef->delcontrol, "c");
        x->Submit("Attach", Flag(sdef->attach), "c");
        x->Submit("SearchCond", sdef->SearchCond, "c");
        x->Submit("ListView", Flag(sdef->ListView), "c");
        x->Submit("SchemaName", sdef->SchemaName, "c");
        x->Submit("WorkFlow", Flag(sdef->WorkFlow), "c");
        x->Submit("Traceability", Flag(sdef->Traceability), "c");
        x->Submit("TrackChanges", Flag(sdef->track_chng), "c");
        x->Submit("AllFlds", Flag(a6 && a6.Attribute("aflds") == "t"), "c");
        x->Submit("TrackFlds", JoinedNodeValues(Child(a6, formcode::kTrackFields)), "c");
        x->Submit("AllUsers", Flag(a6 && a6.Attribute("ausers") == "t"), "c");
        x->Submit("TrackUsers", JoinedNodeValues(Child(a6, formcode::kTrackUsers)), "c");
        x->Submit("UpdatedOn", getupdtime, "c");
        x->Post();
        // The long text is written after Post because it is addressed to the stored row. A purpose
        // made of blanks and line ends alone is left out.
        purpose.Clear();
        AddNodeValues(purpose, Child(inode, formcode::kStructPurpose));
        if (!Trim(purpose.Text()).empty())
            WriteLongText(*x, "purpose", "QopTStructs", "tstruct = " + QuotedStr(name), purpose.Text());
    } catch (const std::exception& e) {
        LogError("savetstruct", e.what());
        WriteLog("Error in tstruct - " + name + ": " + e.what());
        ErrMsg = e.what();
    }
}

// ---------------------------------------------------------------------------------------------------
// Fields

void TstructInTable::saveflds(const std::string& name) {
    // Writes one row per field of the model and takes from the field's XML element what the model
    // does not supply here, such as runtimefld, applyrule and the purpose. The first failing field
    // ends the step with ErrMsg set.
    xnode = sdef->XML().DocumentElement();
    HoldRows();
    // The step has several early returns; this ends the holding of rows on each of them and on an
    // exception too.
    const ScopeExit unhold([this] { DropHeldRows(); });
    for (const auto& fp : sdef->flds) {
        const TFld& fld = *fp;
        try {
            x->close();
            sl.Clear();
            inode = xnode.FindNode(fld.FieldName);
            WriteLog(" Updating Field :" + fld.FieldName);
            if (!inode) throw Exception("The field " + fld.FieldName + " has no element in the definition");
            x->Append("qopflds");
            x->Submit("tstruct", name, "c");
            x->Submit("Itype", "Fields", "c");
            x->Submit("Fname", fld.FieldName, "c");
            x->Submit("caption", fld.Caption, "c");
            x->Submit("datatype", fld.DataType, "c");
            // A text field is stored with the fixed width 99999 instead of the width in its
            // definition.
            x->Submit("datawidth", fld.DataType == "t" ? "99999" : IntToStr(fld.Width), "n");
            x->Submit("modeofentry", fld.ModeofEntry, "c");
            x->Submit("expression", fld.cexp, "c");
            x->Submit("valexpr", fld.cvalexp, "c");
            x->Submit("srcTf", fld.Sourcetable, "c");
            x->Submit("srcFld", fld.SourceField, "c");
            x->Submit("flddecimal", IntToStr(fld.Dec), "n");
            // Frame 2 gives "dc2", the same name saveDC writes as Dname, so a field's row can be
            // matched to its DC's row.
            x->Submit("dcname", "dc" + IntToStr(fld.FrameNo), "c");
            x->Submit("frmno", IntToStr(fld.FrameNo), "n");
            x->Submit("AsGrid", Flag(fld.AsGrid), "c");
            x->Submit("Hidden", Flag(fld.hidden), "c");
            x->Submit("readonly", Flag(fld.readonly), "c");
            x->Submit("savevalue", Flag(fld.SaveValue), "c");
            x->Submit("ordno", IntToStr(fld.orderno), "n");
            x->Submit("customdatatype", fld.CustType, "c");
            x->Submit("stype", fld.SelType, "c");
            x->Submit("AllowEmpty", Flag(fld.Empty), "c");
            // The model holds the opposite flag, so it is turned round: NoDuplicate set is stored
            // as "F".
            x->Submit("AllowDuplicate", Flag(!fld.NoDuplicate), "c");
            x->Submit("TabStop", Flag(fld.Tabstop), "c");
            x->Submit("SetCarry", Flag(fld.SetCarry), "c");
            x->Submit("ApplyComma", Flag(fld.ApplyComma), "c");
            x->Submit("OnlyPositive", Flag(fld.OnlyPositive), "c");
            x->Submit("ClientValidate", Flag(fld.ClientValidation), "c");
            x->Submit("Mask", fld.Mask, "c");
            x->Submit("Pattern", fld.Pattern, "c");
            x->Submit("Hint", fld.Hint, "c");
            // A field without a password character holds a zero here; it is stored as empty text,
            // not as a string with a zero byte in it.
            x->Submit("PWordChar", fld.pwchar ? std::string(1, fld.pwchar) : std::string(), "c");
            x->Submit("SrcKey", Flag(fld.SourceKey), "c");
            x->Submit("SgWidth", fld.sgwidth, "c");
            x->Submit("SgHeight", IntToStr(fld.sgheight), "n");
            x->Submit("CField", fld.CField, "c");
            x->Submit("SrcTrans", fld.SourceTransid, "c");
            x->Submit("SCol", IntToStr(fld.searchcol), "c");
            x->Submit("AutoSelect", Flag(fld.Autoselect), "c");
            x->Submit("LinkField", fld.LinkField, "c");
            x->Submit("Suggestive", Flag(fld.Suggestive), "c");
            x->Submit("CType", fld.ComponentType, "c");
            x->Submit("DispType", fld.Kind, "c");
            x->Submit("Sep", fld.Separator, "c");
            x->Submit("Font", fld.FontStr, "c");
            x->Submit("Color", fld.ColorStr, "c");
            x->Submit("RefreshOnSave", Flag(fld.Refresh), "c");
            // These two lists are optional; without one its column is not submitted at all.
            if (fld.SearchSQL) x->Submit("SearchSQL", fld.SearchSQL->Text(), "c");
            if (fld.displaydetail) x->Submit("DispDet", fld.displaydetail->Text(), "c");
            x->Submit("TableName", fld.Tablename, "c");
            x->Submit("runtimefld", inode.Attribute("runtimefld"), "c");
            x->Submit("applyrule", inode.Attribute("applyrule"), "c");
            std::string listValues;
            if (fld.FromList) {
                if (!fld.QSelect) throw Exception("The list field " + fld.FieldName + " has no list");
                TXDS& q = *fld.QSelect;
                // The values are read from the client dataset CDS, so the query is made buffered
                // before that is used.
                if (!q.buffered()) q.setbuffered(true);
                if (!q.CDS->Active()) {
                    // The rows held so far go out before the list's query runs, so the query finds
                    // the earlier fields' rows in the table just as it does when rows are not
                    // held.
                    if (!WriteHeldRows("saveflds")) return;
                    q.open();
                }
                // All the list's values: the model may leave its cursor on the last value it added.
                q.CDS->First();
                // Takes the first column of each row. "Yes" and "No" build "|Yes|No", and the
                // leading separator is then cut off. Cutting one character afterwards keeps an
                // empty first value: "" and "a" end as "|a".
                for (TClientDataSet& cds = *q.CDS; !cds.Eof(); cds.Next())
                    listValues +=
                        Concat("|", (cds.FieldCount() > 0 ? cds.Fields(0).AsString() : std::string()));
                if (!listValues.empty()) listValues.erase(0, 1);
            }
            x->Submit("ListValues", listValues, "c");
            // Packs the numbering rows into one text: six parts joined by "|", rows joined by
            // "~#@~". A row with prefix INV, no prefix field, description Invoice, start 1, active
            // T and 5 digits gives "INV||Invoice|1|T|5". Empty parts keep their separator, so a
            // part is found by its position. Without a sequence the text is empty but still
            // submitted.
            if (LowerCase(fld.ModeofEntry) == "autogenerate") {
                std::string rows;
                bool first = true;
                const TXMLNode seq = Child(Child(inode, formcode::kFieldDetails), formcode::kDetailsSequence);
                if (seq)
                    for (const TXMLNode& r : seq.ChildElements()) {
                        std::string row;
                        bool firstPart = true;
                        for (const char* code :
                             {formcode::kSequencePrefix, formcode::kSequencePrefixField,
                              formcode::kSequenceDescription, formcode::kSequenceStartNumber,
                              formcode::kSequenceActive, formcode::kSequenceDigits}) {
                            row += Concat(firstPart ? "" : "|", Prop(r, code));
                            firstPart = false;
                        }
                        rows += (first ? "" : "~#@~") + row;
                        first = false;
                    }
                x->Submit("AutoGenDet", rows, "c");
            }
            // Unlike the form's purpose, a field's purpose is part of the row itself and so has to
            // be submitted before Post.
            purpose.Clear();
            AddNodeValues(purpose, Child(inode, formcode::kFieldPurpose));
            if (!Trim(purpose.Text()).empty()) x->Submit("purpose", purpose.Text(), "c");
            x->Post();
            Posted(fld.FieldName);
            // sl was cleared at the start of this round, so a field without SQL does not inherit
            // the text of the one before.
            if (fld.SQL) sl.Assign(*fld.SQL);
            if (!sl.Text().empty()) {
                // This field's own row may still be held back, and the long text needs it in the
                // table, so everything held is written first.
                if (!WriteHeldRows("saveflds")) return;
                WriteLongText(*x, "fldSQl", "qopflds", Where(name, "FName", fld.FieldName), sl.Text());
            }
        } catch (const std::exception& e) {
            LogError("saveflds", e.what());
            WriteLog("Error in - " + fld.FieldName + ": " + e.what());
            ErrMsg = e.what();
            return;
        }
    }
    // Writes what the loop still holds. A failure sets ErrMsg, which is all Structwise looks at,
    // so the result is not needed here.
    WriteHeldRows("saveflds");
}

// ---------------------------------------------------------------------------------------------------
// DCs and pop-up DCs

void TstructInTable::saveDC(const std::string& name) {
    // Writes one row per DC and, for a pop-up DC, a second one in qoppopdc. It relies on xnode
    // being the root of the definition, as saveflds leaves it.
    x->close();
    HoldRows();
    const ScopeExit unhold([this] { DropHeldRows(); });
    for (const auto& fp : sdef->frames) {
        const TFrm& frm = *fp;
        const std::string dcName = "dc" + IntToStr(frm.FrameNo);
        try {
            x->Append("qopdc");
            x->Submit("tstruct", name, "c");
            x->Submit("Dname", dcName, "c");
            WriteLog("  Updating DC: " + dcName);
            x->Submit("Dcno", IntToStr(frm.FrameNo), "n");
            x->Submit("caption", frm.caption, "c");
            x->Submit("tablename", frm.TableName, "c");
            x->Submit("asgrid", Flag(frm.AsGrid), "c");
            x->Submit("allowchange", Flag(frm.AllowChange), "c");
            x->Submit("allowempty", Flag(frm.AllowEmpty), "c");
            x->Submit("AddRow", Flag(frm.AllowAddRow), "c");
            x->Submit("DeleteRow", Flag(frm.AllowDeleteRow), "c");
            if (frm.Popup) {
                x->Submit("popup", "T", "c");
                // The index comes from the definition, so it is checked before it is used on
                // popgrids; outside the range the step ends with an error.
                if (frm.PopIndex < 0 || static_cast<size_t>(frm.PopIndex) >= sdef->popgrids.size())
                    throw Exception("The pop-up DC " + dcName + " has no pop grid");
                // The pop-up row goes through xl at once, while this DC's row is still being
                // filled in x. The rows of the earlier DCs are written first, so they reach the
                // table ahead of it.
                if (!WriteHeldRows("saveDC")) return;
                SavePopDc(name, sdef->popgrids[static_cast<size_t>(frm.PopIndex)].get());
            } else {
                x->Submit("popup", "F", "c");
            }
            inode = xnode.FindNode(dcName);
            if (!inode) throw Exception("The DC " + dcName + " has no element in the definition");
            purpose.Clear();
            AddNodeValues(purpose, Child(inode, formcode::kDcPurpose));
            if (!Trim(purpose.Text()).empty()) x->Submit("purpose", purpose.Text(), "c");
            x->Post();
            Posted(dcName);
        } catch (const std::exception& e) {
            // Gives up the half-filled row; x is shared with the other steps and the next form,
            // whose Append must start from a new one.
            x->ClearEdit();
            LogError("saveDC", e.what());
            WriteLog("Error in - " + dcName + ": " + e.what());
            ErrMsg = e.what();
            return;
        }
    }
    WriteHeldRows("saveDC");
}

// Needs a popgrid that is not null. A failure is logged but not put into ErrMsg, so saveDC carries
// on and still writes the DC's own row.
void TstructInTable::SavePopDc(const std::string& name, TPopgrid* popgrid) {
    xl->close();
    sl.Clear();
    try {
        const TPopgrid& p = *popgrid;
        const std::string dcName = "dc" + IntToStr(p.FrameNo);
        xl->Append("qoppopdc");
        xl->Submit("tstruct", name, "c");
        xl->Submit("frameno", IntToStr(p.FrameNo), "n");
        xl->Submit("dcname", dcName, "c");
        xl->Submit("parent", p.Parent, "c");
        xl->Submit("parentfield", p.ParentField, "c");
        xl->Submit("heading", p.Heading, "c");
        xl->Submit("popcond", p.Popcond, "c");
        xl->Submit("autoshow", LowerFlag(p.AutoShow), "c");
        xl->Submit("firmbind", LowerFlag(p.FirmBind), "c");
        xl->Submit("keycols", p.keyCols, "c");
        xl->Submit("dispfield", p.DispField, "c");
        xl->Submit("sumformat", p.SumFormat, "c");
        xl->Submit("delimiter", p.Delimiter, "c");
        xl->Submit("addrow", LowerFlag(p.AutoFillFld), "c");
        xl->Submit("showbuttons", p.ShowButtons, "c");
        xl->Post();
        // The autofill text follows Post because it is written into the stored row, found by the
        // form and DC name.
        if (p.AutoFill) sl.Assign(*p.AutoFill);
        if (!sl.Text().empty())
            WriteLongText(*xl, "autofill", "qoppopdc", Where(name, "dcname", dcName), sl.Text());
    } catch (const std::exception& e) {
        xl->ClearEdit();
        LogError("SavePopDc", e.what());
        WriteLog("Error in - " + name + ": " + e.what());
    }
}

// ---------------------------------------------------------------------------------------------------
// MD maps

void TstructInTable::saveMDMaps(const std::string& name) {
    // The maps are read straight from the XML, as the root's children with cat "mdmap", not from
    // the model's lists. The first map whose row or purpose fails ends the loop with ErrMsg set.
    xml = sdef->XML();
    xnode = xml.DocumentElement();
    x->close();
    std::string mapName;
    // Runs on all ways out, including an exception from writing the map text, so no node of this
    // form's document stays behind in the members.
    ScopeExit forgetNodes([this] { xnode = inode = cnode = TXMLNode(); });
    for (const TXMLNode& child : xnode.ChildElements()) {
        try {
            inode = child;
            if (inode.Attribute("cat") != "mdmap") continue;
            // Both lists are shared with other steps and with the previous map; sl collects this
            // map's text further down and has to start empty.
            sl.Clear();
            purpose.Clear();
            mapName = inode.NodeName();
            WriteLog("  Updating mdmap: " + mapName);
            x->Append("qopmdmaps");
            x->Submit("tstruct", name, "c");
            x->Submit("mname", mapName, "c");
            x->Submit("caption", Prop(inode, formcode::kMdMapCaption), "c");
            x->Submit("extended", TrueFlag(Prop(inode, formcode::kMdMapExtended)), "c");
            x->Submit("mastrans", Prop(inode, formcode::kMdMapMasterTransaction), "c");
            x->Submit("masfld", Prop(inode, formcode::kMdMapMasterField), "c");
            x->Submit("detfld", Prop(inode, formcode::kMdMapDetailField), "c");
            x->Submit("msrcfld", Prop(inode, formcode::kMdMapMasterSearchField), "c");
            x->Submit("dtlsrcfld", Prop(inode, formcode::kMdMapDetailSearchField), "c");
            x->Submit("mastable", Prop(inode, formcode::kMdMapMasterTable), "c");
            x->Submit("updatetype", Prop(inode, formcode::kMdMapUpdateType), "c");
            x->Submit("ctrlfield", Prop(inode, formcode::kMdMapControlField), "c");
            x->Submit("masdec", Prop(inode, formcode::kMdMapMasterFieldDec), "n");
            x->Submit("mdappend", TrueFlag(Prop(inode, formcode::kMdMapAppend)), "c");
            x->Submit("initondel", TrueFlag(Prop(inode, formcode::kMdMapInitOnDel)), "c");
            x->Submit("onapprove", TrueFlag(Prop(inode, formcode::kMdMapOnApprove)), "c");
            x->Submit("onreject", TrueFlag(Prop(inode, formcode::kMdMapOnReject)), "c");
            x->Post();
            // The purpose is addressed by form and map name, so the map's row has to be posted
            // before it.
            purpose.Clear();
            AddNodeValues(purpose, Child(inode, formcode::kMdMapPurpose));
            if (!Trim(purpose.Text()).empty())
                WriteLongText(*x, "purpose", "qopmdmaps", Where(name, "mname", mapName), purpose.Text());
        } catch (const std::exception& e) {
            x->ClearEdit();
            LogError("saveMDMaps", e.what());
            WriteLog("Error in - " + mapName + ": " + e.what());
            ErrMsg = e.what();
            break;
        }
        // The map text lies outside the map's own guard: its failure reaches the caller.
        cnode = Child(inode, formcode::kMdMapMapText);
        if (cnode) {
            AddNodeValues(sl, cnode);
            if (!sl.Text().empty())
                WriteLongText(*x, "maptext", "qopmdmaps", Where(name, "mname", mapName), sl.Text());
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Gen maps

void TstructInTable::saveGenmaps(const std::string& name) {
    // Writes a row in qopgenmaps for each child of the root with cat "genmap", then its long
    // texts, then one row in qopgenmapdtl per mapped field. An error anywhere in a map ends the
    // loop and sets ErrMsg.
    xml = sdef->XML();
    xnode = xml.DocumentElement();
    std::string mapName;
    for (const TXMLNode& child : xnode.ChildElements()) {
        try {
            x->close();
            inode = child;
            if (inode.Attribute("cat") != "genmap") continue;
            purpose.Clear();
            post.Clear();
            mapName = Prop(inode, formcode::kGenMapName);
            WriteLog("  Updating GenMap: " + mapName);
            x->Append("qopgenmaps");
            x->Submit("tstruct", name, "c");
            x->Submit("gname", mapName, "c");
            x->Submit("caption", Prop(inode, formcode::kGenMapCaption), "c");
            x->Submit("qopschema", Prop(inode, formcode::kGenMapSchemaOfTarget), "c");
            x->Submit("basedondc", Prop(inode, formcode::kGenMapBasedOnDC), "c");
            x->Submit("ctrlfldname", Prop(inode, formcode::kGenMapControlFieldName), "c");
            x->Submit("targettstr", Prop(inode, formcode::kGenMapTargetTStruct), "c");
            x->Submit("active", TrueFlag(Prop(inode, formcode::kGenMapActive)), "c");
            x->Submit("onapprove", TrueFlag(Prop(inode, formcode::kGenMapOnApprove)), "c");
            x->Submit("onreject", TrueFlag(Prop(inode, formcode::kGenMapOnReject)), "c");
            x->Post();
            const std::string where = Where(name, "gname", inode.NodeName());
            // Purpose: each value joins the text, so an empty value adds no line.
            purpose.Clear();
            if (const TXMLNode p = Child(inode, formcode::kGenMapPurpose))
                for (const TXMLNode& n : p.ChildNodes()) purpose.SetText(purpose.Text() + n.NodeValue());
            if (!purpose.Text().empty()) WriteLongText(*x, "purpose", "qopgenmaps", where, purpose.Text());
            // Each value becomes a line of its own here, so an empty value adds an empty line,
            // unlike in the purpose above.
            post.Clear();
            AddNodeValues(post, Child(inode, formcode::kGenMapOnPost));
            if (!post.Text().empty()) WriteLongText(*x, "onpost", "qopgenmaps", where, post.Text());
            // In the map, an element's name is the target field and its value the source: an
            // element named amount with the value qty is stored as tarfld amount and srcfld qty.
            // The order and grouping come from its attributes.
            cnode = Child(inode, formcode::kGenMapMap);
            if (cnode)
                for (const TXMLNode& m : cnode.ChildElements()) {
                    // x serves the map's row and its detail rows alike, so it is closed and opened
                    // for append again for each one. The map's row and long texts are finished by
                    // then.
                    x->close();
                    x->Append("qopgenmapdtl");
                    x->Submit("tstruct", name, "c");
                    x->Submit("gname", mapName, "c");
                    x->Submit("tarfld", m.NodeName(), "c");
                    x->Submit("srcfld", m.NodeValue(), "c");
                    x->Submit("trow", m.Attribute("trow"), "n");
                    x->Submit("srow", m.Attribute("srow"), "n");
                    x->Submit("control", m.Attribute("control"), "c");
                    x->Submit("dgroup", m.Attribute("group"), "c");
                    x->Submit("dtype", m.Attribute("type"), "c");
                    x->Submit("field", m.Attribute("field"), "c");
                    x->Submit("ord", m.Attribute("ord"), "c");
                    x->Submit("id", TrueFlag(m.Attribute("id")), "c");
                    x->Post();
                }
        } catch (const std::exception& e) {
            x->ClearEdit();
            LogError("saveGenMaps", e.what());
            WriteLog("Error in - " + mapName + ": " + e.what());
            ErrMsg = e.what();
            break;
        }
    }
    // The nodes belong to this form's document; saveFillgrid fetches the root again for itself.
    xnode = inode = cnode = TXMLNode();
}

// ---------------------------------------------------------------------------------------------------
// Fill grids

void TstructInTable::saveFillgrid(const std::string& name) {
    // The settings come from the model's fill grids, while the purpose and the map captions come
    // from the XML element named fg.fname. That name is also the key of the detail rows; fg.name
    // is stored as the caption.
    xml = sdef->XML();
    xnode = xml.DocumentElement();
    for (const auto& gp : sdef->fgs) {
        const TFg& fg = *gp;
        try {
            x->close();
            sl.Clear();
            caps.Clear();
            WriteLog("  Updating Fillgrid: " + fg.name);
            x->Append("qopfillgrid");
            x->Submit("tstruct", name, "c");
            x->Submit("fgname", fg.fname, "c");
            x->Submit("caption", fg.name, "c");
            x->Submit("fromiview", Flag(fg.FromIView), "c");
            x->Submit("multiselect", Flag(fg.MultiSelect), "c");
            x->Submit("autoshow", Flag(fg.AutoShow), "c");
            x->Submit("validat", Flag(fg.ValidateRow), "c");
            x->Submit("exeonsave", Flag(fg.ExecuteOnSave), "c");
            x->Submit("firmbind", Flag(fg.firmbind), "c");
            x->Submit("footer", fg.FooterStr, "c");
            x->Submit("valexpr", fg.VExp, "c");
            x->Submit("selecton", fg.SelectOn, "c");
            x->Submit("tardc", IntToStr(fg.TargetFrame), "c");
            x->Submit("srcdc", IntToStr(fg.SourceFrame), "c");
            x->Submit("addrows", IntToStr(fg.AddRows), "c");
            x->Submit("gfld", fg.Groupfield, "c");
            x->Submit("plist", fg.ParamNames, "c");
            inode = xnode.FindNode(fg.fname);
            purpose.Clear();
            // A fill grid without an element of its own is no error, unlike a field or DC: Child
            // passes the null on, and the purpose and captions stay empty.
            AddNodeValues(purpose, Child(inode, formcode::kFillGridPurpose));
            if (!Trim(purpose.Text()).empty()) x->Submit("purpose", purpose.Text(), "c");
            x->Post();
            if (fg.q) {
                // A query with a client dataset gives its command text, another one its own SQL
                // text. sl is just a carrier here and is refilled with the map below.
                sl.SetText(fg.q->CDS ? fg.q->CDS->CommandText() : fg.q->SqlText());
                WriteLongText(*x, "fgsql", "qopfillgrid", Where(name, "fgname", fg.fname), sl.Text());
            }
            // Each map line takes the caption of its own map element (empty when it has none).
            sl.SetText(fg.Map ? fg.Map->Text() : std::string());
            // Captions are matched to map lines by position: line j takes the cap attribute of
            // element j, and lines beyond the last element get an empty one. Both lists therefore
            // have to be in the same order.
            std::vector<TXMLNode> mapNodes;
            if (const TXMLNode a7 = Child(inode, formcode::kFillGridMapDetails))
                mapNodes = a7.ChildElements();
            for (int j = 0; j < sl.Count(); ++j) {
                const std::string line = sl[j];
                // Pos counts from 1 and gives 0 when there is no match. For "amount=qty*rate" it
                // is 7, so the target is the first 6 characters, "amount", and the source starts
                // at 8, "qty*rate". Just the first "=" splits, so later ones stay in the source; a
                // line without one stores both names empty.
                const int eq = Pos("=", line);
                x->close();
                x->Append("qopfgdtl");
                x->Submit("tstruct", name, "c");
                x->Submit("fgname", fg.fname, "c");
                x->Submit("tarfld", eq > 0 ? Copy(line, 1, eq - 1) : std::string(), "c");
                x->Submit("srcfld", eq > 0 ? Copy(line, eq + 1, MaxInt) : std::string(), "c");
                const size_t k = static_cast<size_t>(j);
                x->Submit("caption", k < mapNodes.size() ? mapNodes[k].Attribute("cap") : std::string(), "c");
                x->Post();
            }
        } catch (const std::exception& e) {
            // The failure may have left a grid or detail row half filled in x; it is dropped
            // before the error is logged and the loop ends.
            x->ClearEdit();
            LogError("saveFillgrid", e.what());
            WriteLog("Error in - " + fg.name + ": " + e.what());
            ErrMsg = e.what();
            break;
        }
    }
    xnode = TXMLNode();
}
