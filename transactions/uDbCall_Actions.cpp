// The transaction controller's services to its save, delete and load paths and to its parser: event
// scripts and the command text for the client, sql posting, copying a saved record, a fresh record, the
// cancel of the record held, popup, field and frame recomputation, fills given as XML, auto numbers
// posted after a save, image fields, and the validator switch of the linked postings.
#include "transactions/uDbCall.h"

#include <memory>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uFillStruct.h"
#include "transactions/uSqlPostImporter.h"

using namespace platform;

namespace {

// The script lines of an action element whose first step is a script ("do") step, or false.
bool ScriptLines(const TXMLNode& action, TStringList& lines) {
    // The expected nesting is action, first step, that step's first child, that child's first
    // child, then one element per script line. Later steps and later siblings are not looked at,
    // and a level without children gives false.
    const std::vector<TXMLNode> steps = action.ChildElements();
    if (steps.empty()) return false;
    const TXMLNode& step = steps.front();
    const std::vector<TXMLNode> inner = step.ChildElements();
    if (inner.empty()) return false;
    if (step.Attribute("op") != "5") return false;
    const std::string task = LowerCase(step.Attribute("task"));
    if (task != "user defined task" && task != "scripts") return false;
    const std::vector<TXMLNode> body = inner.front().ChildElements();
    if (body.empty()) return false;
    for (const TXMLNode& line : body.front().ChildElements()) lines.Add(line.InnerText());
    return true;
}

}  // namespace

// Returns an empty string on each path, so results travel by other routes: file commands are
// appended to cmdnode, and errors leave as exceptions. An unknown event, an action that cannot be
// resolved or an action without a leading script step ends quietly before the parser is touched.
std::string TDbCall::ExecuteEventAction(const std::string& Event, const std::string& Element) {
    const TEventRec* e = FindEvent(Event, Element);
    if (!e) return "";
    const TXMLNode action = EventActionElement(ActNode, ScriptNode, e->Action);
    if (!action) return "";
    TStringList lines;
    if (!ScriptLines(action, lines)) return "";
    // SQLPost hands this flag and EventActs to the importer, so both must be set before the script
    // runs.
    BreakOnError = action.Attribute("breakonerror") == "yes";
    EventActs = true;
    TSorvoEVAL& p = *Parser;
    // The handlers capture this object and stay on the parser after the method returns. The script
    // reaches SQLPost and DoFill through them while EvalExprSet is running.
    p.OnSQLPost = [this](const std::string& sql, const std::string& target, const std::string& group,
                         const std::string& primary, const std::string& name) {
        return SQLPost(sql, target, group, primary, name);
    };
    p.OnFill = [this](const std::string& xml) { DoFill(xml); };
    // Without an action runner the parser's notify handler is left as it was.
    if (act) {
        IActionRunner* engine = act;
        p.OnNotify = [engine](const std::string& to, const std::string& title, const std::string& text,
                              const std::string& click) { return engine->Notify(to, title, text, click); };
    }
    {
        // The inner block limits the run: EventActs drops back to false even when the script
        // throws, and the parser's expression set points to the local list no longer than the list
        // lives.
        ScopeExit endActs([this] { EventActs = false; });
        Restore<TStringList*> useLines(p.ExprSet, &lines);
        p.EvalExprSet(0);
    }
    if (!p.ExpSqlFileName.empty() || !p.FilesGeneratedByFunctions.empty()) {
        std::string value = p.ExpSqlFileName.empty() ? p.FilesGeneratedByFunctions
                                                     : p.ExpSqlFileName + "," + p.FilesGeneratedByFunctions;
        // Drops the closing comma. With a.sql and no generated files, the joined text "a.sql,"
        // becomes "a.sql"; with generated files "b.txt," it becomes "a.sql,b.txt". The generated
        // list must therefore end in a separator, since its last character is cut whatever it is.
        value.pop_back();
        createcmdnode("openfile", value);
        // createcmdnode leaves its object open, so the brace and the separator for the next item
        // are added here.
        cmdnode += "},";
    }
    return "";
}

// Appends an object without its closing brace, which lets the caller add further members. A caller
// that adds none must still close it, as ExecuteEventAction does.
void TDbCall::createcmdnode(const std::string& cmd, const std::string& val) {
    // The items go to the client as JSON: both texts are escaped.
    cmdnode += "{\"cmd\":" + JSONQuote(cmd) + ",\"cmdval\":" + JSONQuote(val);
}

// Failures come back as text starting with "@error*" instead of as exceptions, so the calling
// script gets them as the function's value. Blank SQL counts as success and returns an empty
// string.
std::string TDbCall::SQLPost(const std::string& SQLText, const std::string& Target,
                             const std::string& GroupField, const std::string& PrimaryField,
                             const std::string& SQLName) {
    if (Trim(SQLText).empty()) return "";
    if (!HasSqlPostImporter()) return "@error*SQL post is not available in " + Target;
    // Declared outside the try so that the handler can release the temporary datasets. It is still
    // null there if the importer could not be created.
    std::unique_ptr<ISqlPostImporter> importer;
    try {
        TSqlPostSettings settings;
        settings.EventActs = EventActs;
        settings.MainValidate = Validate;
        // Zero stands for no saved parent record, which includes the case of no validator or no
        // store.
        settings.PrimaryId = Validate && Validate->StoreData() ? Validate->StoreData()->LastSavedRecordId : 0;
        settings.SQLName = SQLName;
        settings.BreakOnError = BreakOnError;
        importer = NewSqlPostImporter(*qoprovider, settings);
        importer->ReadFromSqlResult(SQLText, Target, GroupField, PrimaryField, "");
    } catch (const std::exception& e) {
        LogError("SQLPost", e.what());
        if (importer) importer->ReleaseTempXDS();
        return std::string("@error*") + e.what() + " in " + Target;
    }
    return "";
}

// Loads the saved record into a temporary store with its own validator, then submits the values to
// the live StoreData. Both stores share one structure definition, which is why the fields' row
// lists need the snapshot below. Exceptions are logged and not passed on; the CopyTrans flag is
// set only when the whole load has succeeded.
void TDbCall::CopyTrans(double pRecordId) {
    Trace("Copying record");
    TStructDef& def = *Struct;
    std::unique_ptr<TStringList> snapshot;
    try {
        auto sd = std::make_unique<TStoreData>(&def, fTransid);
        PrepareStore(*sd);
        sd->QopImagePath = QopImgPath;
        auto v = std::make_unique<TValidate>(qoprovider, Parser.get());
        v->sdef = &def;
        v->SetStoreData(sd.get());
        v->Loading = true;
        sd->LoadTrans(pRecordId);
        v->Validation = false;
        v->FillAndValidate(true);
        // A validation message does not stop the copy. It is kept in the globals for the caller to
        // report, and the values are still transferred.
        if (!v->ErrorStr.empty()) {
            Trace("Copy Trans Validate error msg : " + v->ErrorStr);
            G().ErrorInActionExecution = v->ErrorStr;
        }
        // The last argument is 0 where PostAutoGenValues passes a record id, so the values arrive
        // without the id of the row they were copied from.
        for (const auto& r : sd->FieldList)
            StoreData->SubmitValue(r->FieldName, r->RowNo, r->Value, "", r->IdValue, 0, 0);
        StoreData->ins_del_rows.SetText(sd->ins_del_rows.Text());
        sd->ins_del_rows.Clear();
        snapshot = std::make_unique<TStringList>();
        // One entry per field, in definition order, with an empty text for a field that has no
        // list. The entries are matched by position later, so a field must not be skipped.
        for (const auto& f : def.flds) snapshot->Add(f->DataRows ? f->DataRows->CommaText() : std::string());
        // The validator holds a raw pointer to the temporary store and has to go first.
        v.reset();
        sd.reset();
        G().CopyTrans = true;
    } catch (const std::exception& e) {
        LogError("CopyTrans", e.what());
    }
    if (!snapshot) return;
    // Puts the lists back after the temporary objects are gone, so their teardown cannot affect
    // the result. The count check covers a snapshot cut short by an exception.
    for (size_t i = 0; i < def.flds.size() && static_cast<int>(i) < snapshot->Count(); ++i) {
        TFld& f = *def.flds[i];
        if (!f.DataRows) f.DataRows = std::make_unique<TStringList>();
        f.DataRows->SetCommaText((*snapshot)[static_cast<int>(i)]);
    }
}

// Puts the controller back to an unsaved record. The validator may have a parser of its own, so
// recordid is reset to 0 in both; otherwise expressions evaluated there would still see the
// previous record.
void TDbCall::NewTrans() {
    if (!StoreData) return;
    Parser->RegisterVar("recordid", 'n', "0");
    if (Validate && Validate->Parser) Validate->Parser->RegisterVar("recordid", 'n', "0");
    StoreData->ClearFieldList();
    StoreData->RecordIdList.Clear();
    StoreData->ins_del_rows.Clear();
}

void TDbCall::CancelData(double ModifyRecordId, const std::string& Rem) {
    CreateMapObjects();
    Validate->Validation = true;
    TStoreData& sd = *StoreData;
    // A non-empty text is the reason for refusal. Throwing at this point leaves the record, its
    // links and the mapped updates untouched.
    const std::string refusal = sd.CanDeleteTrans();
    if (!refusal.empty()) throw EDatabaseError(refusal);
    CountRemovalTransCheck("CancelData");
    sd.SetRecid(ModifyRecordId);
    sd.CancelTrans(Rem);
    // Links and mapped updates follow the cancel itself, and the aftercancel expressions and event
    // actions run last, so they see the finished state. The removal check opened before the cancel
    // is closed only after all of them.
    RemoveLinks(ModifyRecordId, true, Rem);
    MDMap->DoUpdate();
    DoEvalExprSet("", "aftercancel");
    CheckStatusVariable("aftercancelstatus");
    RunEventActions("After cancel transaction", "");
    CheckRemovalTransCheck("Database connection lost. Please cancel the transaction again.");
    Trace("Completed Cancellation");
}

// Fills the popup grid of a frame for one parent row and tells whether the fill succeeded. It
// returns false when the frame has no popup grid or the parent fields are not bound yet.
bool TDbCall::DoPopup(int FrameNo, int RowNo) {
    TStructDef& def = *Struct;
    pPopgrid pg = nullptr;
    for (const auto& g : def.popgrids)
        if (g->FrameNo == FrameNo) {
            pg = g.get();
            break;
        }
    if (!pg) return false;
    Trace("Refresh popup " + IntToStr(FrameNo) + " Parent row " + IntToStr(RowNo));
    // Frame numbers start at 1 and the vector at 0, so frame 2 is frames[1]. A number out of range
    // gives null, and the fill then runs without setting the flag.
    pfrm dc = FrameNo >= 1 && FrameNo <= static_cast<int>(def.frames.size()) ? def.frames[FrameNo - 1].get()
                                                                              : nullptr;
    bool result = false;
    // A firmly bound popup marks its frame as having rows whatever the fill returns. Otherwise the
    // flag follows the result, and with unbound parents it keeps its old value.
    if (pg->FirmBind) {
        result = Validate->FillPopupAll(FrameNo, RowNo);
        if (dc) dc->HasDataRows = true;
    } else if (Validate->IsParentFieldsBound(FrameNo, RowNo)) {
        result = Validate->PopupAutoFill(pg, RowNo);
        if (dc) dc->HasDataRows = result;
    }
    return result;
}

// Row 0 means all rows for a grid field. A non-grid field has just row 1, so 0 and 1 both refresh
// it and higher rows are ignored. Unknown fields and negative rows do nothing, and the return
// value is an empty string in each case.
std::string TDbCall::RefreshField(const std::string& FldName, int RowNo) {
    if (RowNo < 0) return "";
    const pFld f = StoreData->structdef ? StoreData->structdef->GetField(FldName) : nullptr;
    if (!f) return "";
    TValidate& v = *Validate;
    if (f->AsGrid) {
        if (RowNo == 0) {
            const int rows = StoreData->GetRowCount(f->FrameNo);
            for (int r = 1; r <= rows; ++r) {
                v.RegRow(f->FrameNo, r);
                v.RefreshField(f, r, false);
            }
        } else {
            v.RefreshField(f, RowNo, false);
        }
    } else if (RowNo == 0 || RowNo == 1) {
        v.RefreshField(f, 1, false);
    }
    return "";
}

void TDbCall::RefreshFrame(int FrmNo) {
    Trace("Refresh frame : " + IntToStr(FrmNo));
    TStructDef& def = *Struct;
    if (FrmNo < 1 || FrmNo > static_cast<int>(def.frames.size())) return;
    TValidate& v = *Validate;
    const bool saved = StoreData->LastSavedRecordId != 0;
    const int rows = StoreData->RowCount(FrmNo);
    // Works row by row, with the fields in definition order inside each row, so a field sees the
    // new values of the fields defined before it.
    for (int r = 1; r <= rows; ++r) {
        v.RegRow(FrmNo, r);
        for (const auto& f : def.flds) {
            if (f->FrameNo != FrmNo) continue;
            // Once the record is saved its generated numbers are fixed; refreshing these fields
            // could replace a number already given out.
            if (saved && SameText(f->ModeofEntry, "autogenerate")) continue;
            v.RefreshField(f.get(), r, false);
        }
    }
}

// Serves the parser's OnFill handler. The root element of the given XML is the fill action itself,
// and the filler borrows the live validator and store, so its results land in the current
// transaction.
void TDbCall::DoFill(const std::string& xmlstring) {
    const TXMLDocument doc = TXMLDocument::FromXML(xmlstring);
    TFillStruct fill;
    fill.qop = qoprovider;
    fill.validate = Validate;
    fill.StoreData = StoreData.get();
    fill.NewTrans = StoreData->NewTrans;
    fill.ActionNode = doc.DocumentElement();
    fill.Fill();
}

// Goes through the pending auto numbers in the globals. Each record except those of type "mod" is
// posted through the parser, but only records of the current transaction type also update the
// store and the saved row.
void TDbCall::PostAutoGenValues() {
    TGeneralFunctions& g = G();
    if (!g.AutoGenData) return;
    TStoreData& sd = *StoreData;
    for (const auto& rec : *g.AutoGenData) {
        if (rec->RType == "mod") continue;
        // The name becomes part of the table reference and of the key condition below, so it is
        // checked before first use.
        qosql::CheckIdentifier(rec->TableName);
        Parser->AutoGenPost(rec.get(), qoprovider);
        if (rec->Transid != sd.TransType()) continue;
        sd.SubmitValue(rec->FieldName, rec->Rowno, rec->Value, "", 0, 0, rec->RecordId);
        std::unique_ptr<TXDS> t(Dbm->GetXDS(nullptr));
        // The key column is the table name plus "id": table inv with record 12 gives "invid=12".
        t->Edit(rec->Schema + rec->TableName, rec->TableName + "id=" + RecordIdText(rec->RecordId));
        const std::string error = Validate->RefreshAutoGen(*t, rec->FieldName, rec->Value);
        // Throwing before Post keeps the edited row from being written.
        if (!error.empty()) throw EDatabaseError(error);
        t->Post();
    }
}

// Looks under the data element first and under the row of varlist when there is none. An absent
// field and an empty one both give an empty string, so callers cannot tell them apart.
std::string TDbCall::ClientImageValue(const std::string& FieldName) const {
    if (!XMLData) return "";
    const TXMLNode root = XMLData->DocumentElement();
    if (!root) return "";
    TXMLNode holder = root.FindNode("data");
    if (!holder) {
        const TXMLNode list = root.FindNode("varlist");
        holder = list ? list.FindNode("row") : TXMLNode();
    }
    if (!holder) return "";
    const TXMLNode value = holder.FindNode(FieldName);
    return value ? value.InnerText() : std::string();
}

void TDbCall::CheckEmptyImageFields() {
    if (!XMLData || !Struct->HasImage) return;
    for (const std::string& name : SplitString(Struct->NoEmptyImgFlds, ",")) {
        // An empty item ends the list, which covers a trailing comma.
        if (name.empty()) break;
        if (ClientImageValue(name).empty()) throw Exception("Image field " + name + " can not be left empty.");
    }
}

void TDbCall::SaveImageFields() {
    // Image values come with the client's data; without it there is nothing to store or remove.
    if (!XMLData) return;
    // With an image path configured, images go to the database only when imagesavetodb is set.
    if (!StoreData->QopImagePath.empty() && !imagesavetodb) return;
    TQoProvider& qop = *qoprovider;
    TStructDef& def = *Struct;
    // Seeded with one comma, which is cut off again after the loop, so substr(1) has a character
    // to skip even when no image was stored.
    qop.savedimages = ",";
    const double recordId = GetRecordId(def.PrimaryTable + "id", RecordIdText(LastSavedId));
    for (const auto& f : def.flds) {
        if (f->DataType != "i" || f->Tablename.empty()) continue;
        // Each image field has its own table, named from the transaction id and the field: inv and
        // photo give invphoto, prefixed by the schema and a dot when there is one.
        const std::string column = Trim(f->FieldName);
        const std::string table = def.SchemaName.empty() ? fTransid + column
                                                         : def.SchemaName + "." + fTransid + column;
        qosql::CheckTableName(table);
        const std::string value = ClientImageValue(f->FieldName);
        // An empty value means the image was removed, so the record's stored row is deleted.
        if (value.empty()) {
            qop.ExecSQL("delete from " + table + " where recordid =" + RecordIdText(recordId), "", "", false);
        } else if (!qop.SaveImage(table, value, recordId)) {
            throw Exception("Could not save image...");
        }
    }
    // The provider lists the session-folder files it stored; only those are removed.
    const std::string folder = ExcludeTrailingPathDelimiter(NativePath(G().StartPath));
    std::string list = qop.savedimages.substr(1);
    for (const std::string& file : SplitString(list, ",")) {
        if (file.empty()) break;
        // The directory must match exactly, so files in subfolders are kept too. The trailing
        // delimiter was stripped from the folder to make the two texts comparable.
        if (ExtractFileDir(file) != folder) {
            LogError("SaveImageFields", "Not removed outside the session folder: " + file);
            continue;
        }
        if (FileExists(file)) DeleteFile(file);
    }
    qop.savedimages = list;
}
