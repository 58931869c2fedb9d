// The save operation of the form service and the save paths it wires into the transaction: the web
// client's whole transaction rebuilt in the record store, the right to save checked on the stored record
// and the submitted values, validation, one database transaction for the save and the session's
// application variables, the steps after the commit (queue messages, the workflow approval save, the
// workflow mail with its printed attachments) and the answer in its two forms. The formula hooks (save,
// with-transaction, copy-and-save, mail) and the record store's expression hooks live here too.
#include "services/uKMVTStructObj.h"

#include <memory>
#include <optional>
#include <vector>

#include "actions/PrintDocs.h"
#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/MaskSecrets.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uFormNotifications.h"
#include "transactions/uQoPEG.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"
#include "transactions/uWorkFlowRuntime.h"

using namespace platform;

namespace {

const char* const kSaveSuccessSplit = "{\"result\":[{\"save\": \"success\"}]}";
const char* const kSaveSuccessOne = "\"result\":{\"save\": \"success\"}}";
const char* const kAccessDenied = "<error>Access denied for saving this transaction</error>";

// The text of a number as the answers write record ids.
std::string IdText(double id) {
    return RecordIdText(id);
}

}  // namespace

// Starts a database transaction when none is open; commits or rolls back only the one it started.
class TKMVTStructObj::TOwnTransaction {
public:
    TOwnTransaction(TDBManager& dbm, const std::string& connection) : dbm_(dbm), connection_(connection) {
        if (!dbm_.InTransaction()) {
            dbm_.StartTransaction(connection_);
            own_ = true;
        }
    }
    ~TOwnTransaction() {
        if (own_ && dbm_.Connection) {
            try {
                dbm_.RollBack(connection_);
            } catch (const std::exception&) {
                // The failure that brought us here is the one reported.
            }
        }
    }
    // `then`: reads the caller runs next, sent with the commit where the connection can.
    void Commit(const std::vector<db::IDbConnection::AheadStatement>& then = {}) {
        if (own_) dbm_.Commit(connection_, then);
        own_ = false;
    }
    // Whether the transaction was begun here (and is rolled back here when the call fails).
    bool Owns() const { return own_; }
    // Rolls the transaction begun here back while it is open; its failure reaches the caller.
    void RollBack() {
        const bool open = own_ && dbm_.InTransaction();
        own_ = false;
        if (open) dbm_.RollBack(connection_);
    }
    TOwnTransaction(const TOwnTransaction&) = delete;
    TOwnTransaction& operator=(const TOwnTransaction&) = delete;

private:
    TDBManager& dbm_;
    std::string connection_;
    bool own_ = false;
};

namespace {

// The stricter of two access letters ("n" strictest, then "v", "e", "d"; empty counts as "d").
std::string StricterLetter(const std::string& a, const std::string& b) {
    const std::string order = "nved";
    const std::string x = a.empty() ? "d" : a, y = b.empty() ? "d" : b;
    return order.find(x) <= order.find(y) ? x : y;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Hooks of the record store and the parser

// The controller's own hooks do the work; without a controller the hooks only trace.
std::string TKMVTStructObj::SDEvaluateExpr(const std::string& sExpression) {
    if (dbCall && dbCall->Parser) return dbCall->SDEvaluateExpr(sExpression);
    Trace("SDEvaluateExpr starts...");
    Trace("dbcall/dbcall.Parser is not assigned.");
    Trace("SDEvaluateExpr ends.");
    return std::string();
}

void TKMVTStructObj::SDRegVarToParser(const std::string& pVarname, const std::string& pVarDType,
                                      const std::string& pVarValue) {
    if (dbCall && dbCall->Parser) return dbCall->SDRegVarToParser(pVarname, pVarDType, pVarValue);
    Trace("SDRegVarToParser starts...");
    Trace("dbcall/dbcall.Parser is not assigned.");
    Trace("SDRegVarToParser ends.");
}

void TKMVTStructObj::ProcessRMQMessages() {
    Trace("KMVTStructObj/ProcessRMQMessages starts...");
    try {
        if (dbCall && dbCall->StoreData && dbCall->StoreData->QoPEG) {
            Trace("Processing PEG RMQ messages...");
            dbCall->StoreData->QoPEG->PushMessagesToRMQ();
        }
        if (dbCall && dbCall->FormNotifications) {
            Trace("Processing Form notification RMQ messages...");
            dbCall->FormNotifications->PushMessagesToRMQ();
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in KMVTStructObj/ProcessRMQMessages : ") + e.what());
    }
    Trace("KMVTStructObj/ProcessRMQMessages ends.");
}

void TKMVTStructObj::WireSaveHooks(TDbCall& call) {
    call.SaveTrans = [this] { return SaveTrans(); };
    TStoreData& sd = *call.StoreData;
    sd.SDEvaluateExpr = [this](const std::string& expression) { return SDEvaluateExpr(expression); };
    sd.SDRegVarToParser = [this](const std::string& name, const std::string& type, const std::string& value) {
        SDRegVarToParser(name, type, value);
    };
    sd.Object_KMVDataObj = KMVDataObj.get();
    sd.ParserObject = call.Parser.get();
    if (!call.Parser) return;
    TSorvoEVAL& p = *call.Parser;
    TKMVDataObj* data = KMVDataObj.get();
    p.OnLoadAndSave = [data](const std::string& form, const std::string& recordId) {
        return data->LoadAndSave(form, recordId);
    };
    p.OnSaveTrans = call.SaveTrans;
    p.OnLoadTrans = [this](const std::string& form, double recordId) { return LoadTrans(form, recordId); };
    p.OnEndTrans = [this] { return EndTrans(); };
    p.OnCopyTransAndSave = [this](const std::string& sourceForm, double sourceRecord,
                                  const std::string& fieldDetails) {
        CopyTransAndSave(sourceForm, sourceRecord, fieldDetails);
    };
    p.OnSendMail = [this](TXMLNode& mail) { return ParserSendMail(mail); };
}

// ---------------------------------------------------------------------------------------------------
// Save paths

std::string TKMVTStructObj::SaveTrans() {
    Trace("Executing SaveTrans.");
    TGeneralFunctions& g = *dbm->gf;
    if (WithDbCall) {
        TOwnTransaction t(*dbm, g.connectionname);
        WithDbCall->SaveData();
        t.Commit();
        return std::string();
    }
    if (!dbCall) return std::string();
    dbCall->ValidateData();
    if (!dbCall->ErrorStr.empty()) throw Exception(dbCall->ErrorStr);
    {
        TOwnTransaction t(*dbm, g.connectionname);
        dbCall->SaveData();
        if (!dbCall->ErrorStr.empty()) throw Exception(dbCall->ErrorStr);
        t.Commit();
    }
    const double id =
        dbCall->GetRecordId(dbCall->StoreData->PrimaryTableName() + "id", IdText(dbCall->LastSavedId));
    SaveImageFieldsOf(id);
    return std::string();
}

void TKMVTStructObj::SaveImageFieldsOf(double recordId) {
    TStructDef& def = *dbCall->Struct;
    for (const auto& f : def.flds) {
        fld = f.get();
        if (f->DataType != "i") continue;
        const std::string schema = Trim(def.SchemaName);
        const std::string store =
            schema.empty() ? Trim(def.Transid + f->FieldName) : schema + "." + def.Transid + f->FieldName;
        const TXMLNode image = xnode ? xnode.FindNode(f->FieldName) : TXMLNode();
        const std::string file = image ? image.Text() : std::string();
        if (!store.empty() && !file.empty() && !QoProvider->SaveImage(store, file, recordId))
            throw Exception("Could not save image...");
        Trace("Transaction commited");
    }
}

std::string TKMVTStructObj::LoadTrans(const std::string& Transid, double Recordid) {
    Trace("Executing LoadTrans.");
    std::unique_ptr<TDbCall> made;
    try {
        if (WithDbCall) throw Exception("Exiting WithTransaction is not yet closed.");
        if (Transid.empty()) throw Exception("Transid is empty in WithTransaction call.");
        if (Recordid == 0) throw Exception("Recordid is 0 in WithTransaction call.");
        made = std::make_unique<TDbCall>();
        made->Dbm = dbm;
        made->qoprovider = QoProvider;
        made->Settransid(Transid);
        made->LoadData(Recordid);
    } catch (const Exception& e) {
        Trace(std::string("Error in LoadTrans :") + e.what());
        throw;
    }
    WithDbCall = std::move(made);
    if (dbCall && dbCall->Validate && dbCall->Validate->Parser)
        dbCall->Validate->Parser->SetWithTransStoreData(WithDbCall->StoreData.get());
    return std::string();
}

std::string TKMVTStructObj::EndTrans() {
    Trace("Executing EndTrans.");
    if (WithDbCall) {
        WithDbCall.reset();
        if (dbCall && dbCall->Validate && dbCall->Validate->Parser)
            dbCall->Validate->Parser->SetWithTransStoreData(nullptr);
    }
    return std::string();
}

void TKMVTStructObj::CopyTransAndSave(const std::string& SrcTransid, double SrcRecid,
                                      const std::string& FldDets) {
    TGeneralFunctions& g = *dbm->gf;
    const auto bound = [this](const std::string& transid) {
        auto c = std::make_unique<TDbCall>();
        c->Dbm = dbm;
        c->qoprovider = QoProvider;
        c->Settransid(transid);
        return c;
    };
    try {
        std::unique_ptr<TDbCall> source = bound(SrcTransid);
        source->LoadData(SrcRecid);
        std::unique_ptr<TDbCall> target = bound(SrcTransid);
        TStoreData& to = *target->StoreData;
        for (const auto& r : source->StoreData->FieldList) {
            to.SubmitValue(r->FieldName, r->RowNo, r->Value, "", r->IdValue, 0, 0);
            const pFld f = target->Struct->GetField(r->FieldName);
            const char type = f && !f->DataType.empty() ? f->DataType[0] : 'c';
            target->Parser->RegisterVar(r->FieldName, type, r->Value);
        }
        for (const std::string& item : SplitString(FldDets, "~")) {
            const size_t eq = item.find('=');
            if (eq == std::string::npos) continue;
            const std::string name = Trim(item.substr(0, eq));
            const std::vector<std::string> parts = SplitString(item.substr(eq + 1), ",");
            const std::string rowText = parts.empty() ? std::string() : Trim(parts[0]);
            std::string value = parts.size() > 1 ? Trim(parts[1]) : std::string();
            if (!value.empty() && value[0] == ':' && dbCall && dbCall->Parser)
                value = dbCall->Parser->GetVarValue(value.substr(1));
            to.SubmitValue(name, rowText.empty() ? 1 : StrToInt(rowText), value, "", 0, 0, 0);
        }
        target->Validate->Loading = false;
        TOwnTransaction t(*dbm, g.connectionname);
        const std::string error = target->ValidateAndSave();
        if (!error.empty()) {
            g.ErrorInActionExecution = error;
            throw Exception(error);
        }
        t.Commit();
    } catch (const Exception& e) {
        Trace(std::string("Error in CopyTransAndSave procedure. ") + e.what());
        throw;
    }
}

std::string TKMVTStructObj::ParserSendMail(TXMLNode& XmlString) {
    TDoCoreAction* engine = KMVDataObj ? KMVDataObj->act.get() : nullptr;
    if (!engine || !engine->CoreParser) return std::string();
    TSorvoEVAL saved(QoProvider);
    saved.Assign(engine->CoreParser);
    ScopeExit putBack([&] { engine->CoreParser->Assign(&saved); });
    if (dbCall && dbCall->Parser) engine->CoreParser->Assign(dbCall->Parser.get());
    return engine->SendMail(XmlString);
}

void TKMVTStructObj::SubmitAndValidate(const std::string&) {
    bool refused = false;
    try {
        const std::string letter = KMVDataObj->CheckForAccess(dbCall->transid());
        refused = !letter.empty() && letter != "e" && letter != "d";
        if (refused) throw Exception("Access denied for this transaction");
        Trace("Submitting data to dbcall");
        xnode = XMLDoc.DocumentElement().FindNode("data");
        if (!xnode) throw Exception("data tag not specified in call to webservice savedata");
        for (const TXMLNode& x : xnode.ChildElements()) {
            fld = dbCall->Struct->GetField(x.NodeName());
            // A chosen row's id travels as the element's "id", as in a save.
            const std::string id = Trim(x.Attribute("id"));
            if (fld)
                dbCall->SubmitValue(x.NodeName(), x.Text(), "", id.empty() ? 0 : dbm->gf->strtofloatz(id), 0,
                                    0);
        }
        Trace("Starting database transaction for validating & saving");
        Trace("DB Call Validate and save");
        dbCall->ValidateData();
        if (!dbCall->ErrorStr.empty()) {
            Trace("DB Call error msg : " + dbCall->ErrorStr);
            throw Exception(dbCall->ErrorStr);
        }
    } catch (const Exception& e) {
        if (!refused) Trace(e.what());  // a refused access is not traced
        throw;
    }
}

void TKMVTStructObj::SaveForWorkFlowAction() {
    bool refused = false;
    try {
        const std::string letter = KMVDataObj->CheckForAccess(dbCall->transid());
        refused = !letter.empty() && letter != "e" && letter != "d";
        if (refused) throw Exception("Access denied for saving this transaction");
        Trace("Starting database transaction saving");
        Trace("DB Call Validate and save");
        {
            dbCall->CallFromSaveDataInWFAction = true;
            ScopeExit done([this] { dbCall->CallFromSaveDataInWFAction = false; });
            dbCall->SaveData();
        }
        const double id =
            dbCall->GetRecordId(dbCall->StoreData->PrimaryTableName() + "id", IdText(dbCall->LastSavedId));
        SaveImageFieldsOf(id);
    } catch (const Exception& e) {
        if (!refused) Trace(e.what());  // a refused access is not traced
        throw;
    }
}

void TKMVTStructObj::SaveSessionAppVars() {
    TGeneralFunctions& g = *dbm->gf;
    if (!g.AppVars) g.AppVars = std::make_unique<TStringList>();
    TStringList& vars = *g.AppVars;
    for (const auto& f : dbCall->Struct->flds) {
        const std::string value = dbCall->Parser->GetVarValue(f->FieldName);
        const int at = vars.IndexOfName(f->FieldName);
        if (at >= 0)
            vars.SetValueFromIndex(at, value);
        else
            vars.Add(f->FieldName + "=" + value);
    }
    std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
    ScopeExit close([&] { x->close(); });
    x->Edit("connections", "sessionid = " + QuotedStr(g.SessionId));
    std::string text;
    for (int i = 0; i < vars.Count(); ++i) text += vars[i] + "\r\n";
    x->Submit("appvars", text, "c");
    x->Post();
}

// ---------------------------------------------------------------------------------------------------
// The save operation

void TKMVTStructObj::AttachCheck(TKMVDataObj& check) {
    check.dbm = dbm;
    check.QoProvider = QoProvider;
    check.connection = connection;
    check.KMVCommonObj = KMVCommonObj.get();
    check.XMLDoc = XMLDoc;
}

void TKMVTStructObj::BindCheck(TKMVDataObj& check, const std::string& form, double recordId) {
    AttachCheck(check);
    check.CreateAndSetDbCall(form, "", nullptr);
    if (recordId > 0) LoadForCheck(check, recordId);
}

void TKMVTStructObj::LoadForCheck(TKMVDataObj& data, double recordId) {
    TGeneralFunctions& g = *dbm->gf;
    {
        // Reading the stored record for a check takes no record lock (the work itself never loads it here).
        Restore<bool> noLock(g.Qop_LockOnRead, false);
        data.DbCall->LoadData(recordId);
    }
    data.RegisterActiveRowValues(1, 1);
}

std::string TKMVTStructObj::SaveAccessLetter(const std::string& form, double recordId,
                                             const TAccessAhead* ahead) {
    TGeneralFunctions& g = *dbm->gf;
    TKMVDataObj check;
    AttachCheck(check);
    // A new record's letter takes the form's values only where a role's control tests them. Without such
    // a test, and with no deleted rows in the request (whose attachment files the save removes before it
    // submits the values), the check binds no controller of its own: the save's own submission then
    // raises any error the check's submission of the same values would have raised, before any outside
    // effect. The session's quick-mode flag is left as the check's binding leaves it.
    const TXMLNode deleted = XMLDoc.DocumentElement().FindNode("delrows");
    if (recordId <= 0 && ahead && ahead->access && !check.AccessTestsValues(&*ahead->access) &&
        !(deleted && deleted.HasChildNodes())) {
        g.FastDataFlag = check.FastDataFlag;
        const std::optional<TXMLDocument> access = check.ReadAccess(form, ahead);
        return StricterLetter("", check.AccessLetter(access ? &*access : nullptr));
    }
    const bool readOnly = g.bQoPegReadOnlyTrans;
    const std::string status = g.sQoPegStatus;
    BindCheck(check, form, recordId);
    // The roles' access document is read once; its letter is taken on the stored record, then on the
    // submitted values.
    std::optional<TXMLDocument> access;
    std::string letter;
    if (recordId > 0) {
        access = check.ReadAccess(form, ahead);
        letter = check.AccessLetter(access ? &*access : nullptr);
        // A record its process holds is saved only by a user who holds its open task.
        if (g.bQoPegReadOnlyTrans && !HoldsOpenTask(form, recordId)) letter = "v";
        g.bQoPegReadOnlyTrans = readOnly;
        g.sQoPegStatus = status;
    }
    check.SubmitClientValuesToSD();
    if (recordId <= 0) access = check.ReadAccess(form, ahead);
    return StricterLetter(letter, check.AccessLetter(access ? &*access : nullptr));
}

bool TKMVTStructObj::HoldsOpenTask(const std::string& form, double recordId, const std::string& taskId) {
    TGeneralFunctions& g = *dbm->gf;
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->setbuffered(true);
    // An open task is a task row without a status row; its users are a comma list.
    SetStatement(
        *q, "select a.touser from qoactivetasks a where " + g.SQLLower +
                "(a.transid) = :t and a.recordid = :r and not exists (select 1 from qoactivetaskstatus b "
                "where b.taskid = a.taskid)" +
                (taskId.empty() ? std::string() : " and a.taskid = :k"));
    q->AssignParam(0, LowerCase(form), "c");
    q->AssignParam(1, IdText(recordId), "n");
    if (!taskId.empty()) q->AssignParam(2, taskId, "c");
    q->open();
    bool holds = false;
    for (q->first(); !q->eof() && !holds; q->next())
        for (const std::string& u : SplitString(q->fieldbyname("touser").AsString(), ","))
            holds = holds || SameText(Trim(u), g.username);
    q->close();
    return holds;
}

std::string TKMVTStructObj::SaveFailedAnswer(const std::string& text, bool split) {
    if (split) return ErrorResult(text, false) + "*$*{\"result\":[{\"save\": \"failure\"}]}";
    return "{\"error\":{\"msg\":\"" + ReshapeJSONText(text, "3") + "\"},\"result\":{\"save\": \"failure\"}}";
}

// What the steps of one save share.
struct TKMVTStructObj::TSaveRequest {
    TXMLNode root;
    std::string form;
    bool split = true;     // the answer in two parts joined by "*$*", unless the client asks for one
    bool fullDC = false;   // every DC rendered into the answer after the save
    bool invalid = false;  // the validation refused the values
    std::optional<TOwnTransaction> transaction;  // begun for the save; a failed answer rolls it back
};

std::string TKMVTStructObj::SaveData(const std::string& xml, const std::string& sxml) {
    TSaveRequest request;
    return RunFrame(
        Operation(TKMVTStructOp::SaveData), xml,
        [&]() -> std::string {
            ReadSaveRequest(request, xml);
            if (!BindSaveForm(request, sxml)) return std::string(kAccessDenied);
            SubmitSaveRequest(request);
            StoreSave(request);
            RunAfterSaveCommit(request);
            return SavedAnswer(request);
        },
        [&](const std::string& message) { return SaveDataFailedAnswer(request, message); });
}

void TKMVTStructObj::ReadSaveRequest(TSaveRequest& request, const std::string& xml) {
    TXMLNode root = XMLDoc.DocumentElement();
    request.root = root;
    xnode = root.FindNode("data");
    if (root.HasAttribute("splitresultforclient") && !root.Attribute("splitresultforclient").empty())
        request.split = StrToBool(root.Attribute("splitresultforclient"));
    request.fullDC = root.Attribute("qop_recid") == "T";
    TraceMasked("Received XML : ", xml);
    if (!root.Attribute("imagefromdb").empty())
        KMVDataObj->imagefromdb = StrToBool(root.Attribute("imagefromdb"));
    request.form = xnode.Attribute("transid");
}

bool TKMVTStructObj::BindSaveForm(const TSaveRequest& request, const std::string& sxml) {
    const std::string& form = request.form;
    TGeneralFunctions& g = *dbm->gf;
    {
        // The form's definition is read once for the save's binding and the access check's, together with
        // the access of the session's roles on the form, which the check takes.
        TQoProvider::TKeepStructures keepDefinition(QoProvider);
        const std::optional<TAccessAhead> ahead = KMVDataObj->ReadFormWithAccess(form);
        KMVDataObj->CreateAndSetDbCall(form, sxml, nullptr);
        dbCall = KMVDataObj->DbCall.get();
        dbCall->CreateMapObjects();
        dbCall->imagesavetodb = KMVDataObj->imagefromdb;
        g.bImageFromDB = KMVDataObj->imagefromdb;
        const TXMLNode recidNode = xnode.FindNode("qop_recid1");
        const double recordId = recidNode ? g.strtofloatz(recidNode.Text()) : 0;
        tcstr = SaveAccessLetter(form, recordId, ahead ? &*ahead : nullptr);
    }

    KMVDataObj->CreateActionObj(form, "tstructs");
    dbCall->act = KMVDataObj->act.get();
    dbCall->XMLData = &XMLDoc;
    WireSaveHooks(*dbCall);
    dbCall->WorkFlow->TransFullCap = request.root.Attribute("cap");
    return tcstr == "e" || tcstr == "d";
}

void TKMVTStructObj::SubmitSaveRequest(const TSaveRequest& request) {
    Trace("Submitting data to dbcall");
    dbCall->attachments = request.root.Attribute("afiles");
    if (const TXMLNode del = request.root.FindNode("delrows")) {
        delrowsCopy_ = TXMLDocument::FromXML("<root></root>");
        delrowsCopy_.SetDocumentElement(del.CloneNode(true));
        dbCall->StoreData->delrowsnode = delrowsCopy_.DocumentElement();
    }
    KMVDataObj->RemoveDeletedWebRowsFromStoreDate();
    KMVDataObj->SubmitClientValuesToSD();
    KMVDataObj->CreateChangedRowsList();
}

void TKMVTStructObj::StoreSave(TSaveRequest& request) {
    TGeneralFunctions& g = *dbm->gf;
    TStoreData& sd = *dbCall->StoreData;
    Trace("DB Call Validate and save");
    if (request.fullDC) dbCall->ClearFields = false;
    dbCall->Validate->OnWebSave = true;
    dbCall->ValidateData();
    request.invalid = !dbCall->ErrorStr.empty();
    if (!request.invalid) {
        request.transaction.emplace(*dbm, g.connectionname);
        // A second edit of the record waits here for the first one's commit.
        dbCall->LockRecordRow(sd.LastSavedRecordId);
        if (SameText(request.root.Attribute("dopegapproval"), "t")) {
            // Only an open task of this form and record that the user holds is approved.
            const std::string task = request.root.Attribute("pegtaskid");
            if (task.empty() || !HoldsOpenTask(request.form, sd.LastSavedRecordId, task))
                throw Exception("Task " + task + " cannot be approved by this user");
            sd.DoPEGApprovalOnSave = true;
            sd.sPEGTaskID = task;
        }
        // A save's failure fails the call, whose answer rolls the transaction begun here back first.
        const ScopeExit failureEnds([&sd] { sd.FailureEndsTransaction = false; });
        sd.FailureEndsTransaction = request.transaction->Owns();
        dbCall->SaveData();
    }
    if (!dbCall->ErrorStr.empty()) {
        Trace("DB Call error msg : " + dbCall->ErrorStr);
        throw Exception(dbCall->ErrorStr);
    }
    if (LowerCase(request.form) == "qoglo") {
        try {
            SaveSessionAppVars();
        } catch (const Exception& e) {
            throw Exception("Error in Global Variables. " + std::string(e.what()));
        }
    }
    // The saved message's look-up of a constraint message (SavedAnswer) goes with the commit.
    std::vector<db::IDbConnection::AheadStatement> then;
    if (request.split) then = dbm->ZantroMsgAhead(SavedMessage());
    request.transaction->Commit(then);
    Trace("Transaction commited");
}

void TKMVTStructObj::RunAfterSaveCommit(const TSaveRequest& request) {
    // Nothing after the commit undoes the save: a later step that fails adds a message before the saved
    // message and leaves an error-log line.
    ProcessRMQMessages();
    std::vector<std::string> later;
    const auto afterCommit = [&](const std::string& step, const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            const std::string line = "Saved, but " + step + " failed: " + e.what();
            Trace(line);
            dbm->update_errorlog(request.form, line);
            later.push_back(line);
        }
    };
    TWorkflowRuntime& wf = *dbCall->WorkFlow;
    if (dbCall->CallWorkFlowApproval && wf.ToBeSaved)
        afterCommit("the workflow approval save", [&] { SaveForWorkflowChange(); });
    if (dbCall->WorkFlowProcessed && wf.chkmailcont)
        afterCommit("the workflow mail", [&] { SendWorkflowMail(request.root.Attribute("qopapp")); });
    for (const std::string& line : later) KMVDataObj->act->createmsgnode(line);
}

std::string TKMVTStructObj::SavedCaption() const {
    const std::string quoted = JSONQuote(dbCall->Struct->Caption);
    return quoted.substr(1, quoted.size() - 2);
}

std::string TKMVTStructObj::SavedMessage() const {
    const std::string autogen = dbCall->AutoGenString;
    return SavedCaption() + " Saved" + (autogen.empty() ? std::string() : " (" + autogen + ")") +
           ",recordid=" + IdText(dbCall->LastSavedId);
}

std::string TKMVTStructObj::SavedAnswer(const TSaveRequest& request) {
    TDoCoreAction& act = *KMVDataObj->act;
    const std::string caption = SavedCaption();
    const std::string id = IdText(dbCall->LastSavedId);
    const std::string autogen = dbCall->AutoGenString;
    if (request.split) {
        act.createmsgnode(SavedMessage());
    } else {
        act.msgnode += caption + " Saved" +
                       (autogen.empty() ? std::string("\"") : ReshapeJSONText(autogen, "1")) +
                       ",\"recordid\":\"" + id + ",";
    }

    act.cmdnode = dbCall->cmdnode;
    if (request.fullDC) AllDCsToJSON();
    std::string answer = KMVDataObj->GetJSON();
    if (request.split) return answer + "*$*" + kSaveSuccessSplit;
    return ReshapeJSONText(answer, "2") + kSaveSuccessOne;
}

std::string TKMVTStructObj::SaveDataFailedAnswer(TSaveRequest& request, const std::string& message) {
    std::string text = message;
    const std::string errorStr = dbCall ? Trim(dbCall->ErrorStr) : std::string();
    if (!errorStr.empty() && errorStr != Trim(message)) text = message + "  " + dbCall->ErrorStr;
    if (KMVCommonObj) KMVCommonObj->serviceresult = text.substr(0, 199);
    std::string suffix;
    // The field in error is named only for a failed validation: after a passing one the validator still
    // holds the last field it walked.
    if (request.invalid && dbCall && dbCall->Validate && !dbCall->Validate->error_fieldname.empty())
        suffix =
            "\" , \"errfld\" : \"" + dbCall->Validate->error_fieldname + "," + dbCall->Validate->error_row;
    std::string answer = SaveFailedAnswer(text + suffix, request.split);
    Trace("Error : " + text);
    if (dbm && dbm->Connection) {
        TGeneralFunctions& g = *dbm->gf;
        try {
            if (request.transaction) request.transaction->RollBack();
            g.execActName = "SaveData";
            if (dbCall) dbm->update_errorlog(dbCall->transid(), text);
            const std::string user = dbm->GetZantroMsg(message);
            if (!user.empty()) answer = SaveFailedAnswer(user + suffix, request.split);
        } catch (const std::exception& e) {
            Trace(std::string("Error : ") + e.what());
        }
        g.execActName.clear();
    }
    request.transaction.reset();  // before the frame closes the session it works in
    return answer;
}

void TKMVTStructObj::SendWorkflowMail(const std::string& project) {
    std::unique_ptr<TPrintDocs> docs = NewPrintDocs(*QoProvider);
    docs->Transid = dbCall->transid();
    docs->storedata = dbCall->StoreData.get();
    docs->parser = dbCall->Parser.get();
    TWorkflowRuntime& wf = *dbCall->WorkFlow;
    TPrintDocs* d = docs.get();
    wf.OnPrintDocForm = [d](const std::string& mode, const std::string& type, const std::string& form,
                            const std::string& file) { d->PrintDocForm(StrToBool(mode), type, form, file); };
    wf.OnPrintPDFhux = [d](const std::string& recordid, const std::string& form, const std::string& file) {
        const std::string answer = d->PDFPrint(StrToFloat(recordid), form, file);
        // The mail attaches the file it named; the dispatcher writes it with ".pdf" appended.
        if (!FileExists(file) && FileExists(file + ".pdf")) RenameFile(file + ".pdf", file);
        return answer;
    };
    wf.applname = project;
    wf.SendMailWorkflow();
    wf.OnPrintDocForm = nullptr;
    wf.OnPrintPDFhux = nullptr;
    if (!wf.ErrString.empty()) throw Exception(wf.ErrString);
}
