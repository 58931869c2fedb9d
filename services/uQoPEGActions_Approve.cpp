// The decisions on a task: approve, check and reject. Each checks the request and that the session's user
// may act on the task, saves the values entered on the task's form, writes the status row, creates the
// next tasks (approve, check) and the process-table row, and pushes the collected notifications once the
// action's transaction is committed.
#include "services/uQoPEGActions.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/QOMLibrary.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/MaskSecrets.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uQoAmend.h"
#include "transactions/uQoPEG_Internal.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

const char* const kNotAllowed = "You are not allowed to act on this task.";

// True when `name` is one of the comma-separated names (compared without regard to case).
bool InNameList(const std::string& list, const std::string& name) {
    for (const std::string& item : SplitString(list, ","))
        if (!Trim(item).empty() && SameText(Trim(item), name)) return true;
    return false;
}

}  // namespace

std::string TQoPEGActions::QoApprove(const TJSONValue& Request) {
    return RunDecision("QoApprove", Request);
}

std::string TQoPEGActions::QoCheck(const TJSONValue& Request) {
    return RunDecision("QoCheck", Request);
}

std::string TQoPEGActions::QoReject(const TJSONValue& Request) {
    return RunDecision("QoReject", Request);
}

std::string TQoPEGActions::QoSkip(const TJSONValue& Request) {
    return RunDecision("QoSkip", Request);
}

std::string TQoPEGActions::QoWithdraw(const TJSONValue& Request) {
    Trace("QoPEGActions/QoWithdraw starts...");
    TGeneralFunctions& g = G();
    std::string result;
    try {
        if (!Request.is_object()) throw Exception("Invalid request payload.");
        const auto value = [&](const char* name) { return RequestValue(Request, "qowithdraw", name); };
        const std::string taskId = Trim(value("taskid"));
        if (taskId.empty()) throw Exception("TaskId not specified in the service request.");
        qoUserName = Trim(value("username"));
        sGlobStatusText = value("statustext");
        sGlobStatusReason = value("statusreason");
        const bool began = !dbm->InTransaction();
        if (began) dbm->StartTransaction(g.connectionname);
        ScopeExit rollBack([&] {  // unless committed
            if (began) dbm->RollBack(g.connectionname);
        });
        auto task = GetTaskDataset(taskId, false);
        if (task && !task->isempty()) {
            const std::string transid = pegimpl::Col(*task, "Transid"),
                              keyValue = pegimpl::Col(*task, "Keyvalue");
            // Only the session's user who made the record withdraws its processes.
            std::string initiator;
            auto made = OpenBound("select username from QoActiveTaskStatus where " + Lower() +
                                      "(tasktype) = 'make' and processname = :p and keyvalue = :v order by "
                                      "eventdatetime, taskid",
                                  {{pegimpl::Col(*task, "ProcessName")}, {keyValue}});
            if (made && !made->isempty()) initiator = Trim(pegimpl::Col(*made, "username"));
            if (initiator.empty() || !SameText(initiator, qoUserName) || !SameText(qoUserName, g.username))
                throw Exception(kNotAllowed);
            sGlobTaskId = pegimpl::Col(*task, "TaskId");
            TransType = transid;
            sQoRecordId = GetRecIDUsingTaskId(sGlobTaskId);
            WithDrawProcess(transid, keyValue, Trim(value("status")));
            result = "{\"status\":\"success\",\"msg\":\"QoWithdraw completed successfully.\"}";
            Trace("QoWithdraw/PEGActionResult : " + result);
        }
        rollBack.Release();
        if (began) dbm->Commit(g.connectionname);
    } catch (const std::exception& e) {
        Trace(std::string("QoPEGActions/QoWithdraw Error : ") + e.what());
        throw;
    }
    Trace("QoPEGActions/QoWithdraw ends.");
    return result;
}

void TQoPEGActions::WithDrawProcess(const std::string& Transid, const std::string& KeyValue,
                                    const std::string& Status) {
    try {
        auto q = OpenBound(
            "SELECT a.* FROM QoActiveTasks a LEFT JOIN QoActiveTaskStatus s ON a.taskid = s.taskid AND "
            "a.transid = "
            "s.transid AND a.keyfield = s.keyfield AND a.keyvalue = s.keyvalue WHERE a.transid = :t AND "
            "a.keyvalue = :v AND s.taskstatus IS NULL order by a.eventdatetime, a.indexno, a.taskid",
            {{Transid}, {KeyValue}});
        if (!q) throw Exception("the open tasks of the record could not be read.");
        for (q->first(); !q->eof(); q->next()) AddRecToQoActiveTaskStatus(q.get(), Status);
    } catch (const std::exception& e) {
        Trace(std::string("QoPEGActions/WithDrawProcess Error : ") + e.what());
        throw;
    }
}

void TQoPEGActions::CheckMayAct(const std::string& TaskId, const std::string& UserName) {
    if (bEngineAction) return;
    if (!SameText(UserName, G().username)) throw Exception(kNotAllowed);
    auto task = OpenBound(
        "select a.touser, a.assigntorole, a.processowner from QoActiveTasks a where a.taskid = :id and not "
        "exists (select 1 from QoActiveTaskStatus s where s.taskid = a.taskid)",
        {{TaskId}});
    if (!task || task->isempty()) throw Exception(kNotAllowed);
    const std::string toUser = pegimpl::Col(*task, "touser");
    const std::string role = Trim(pegimpl::Col(*task, "assigntorole"));
    const bool holds = InNameList(toUser, UserName) ||
                       (Trim(toUser).empty() && !role.empty() && InNameList(G().userroles, role)) ||
                       SameText(Trim(pegimpl::Col(*task, "processowner")), UserName);
    if (!holds) throw Exception(kNotAllowed);
}

TQoPEGActions::ActionRun::ActionRun(TQoPEGActions& actions, bool collect)
    : a_(actions),
      collected_(actions.PublishMsgObjList.size()),
      outermost_(!actions.bAddPublishRMQObjtoList) {
    if (collect) a_.bAddPublishRMQObjtoList = true;
}

TQoPEGActions::ActionRun::~ActionRun() {
    a_.RetireSdef();
    if (outermost_) a_.bAddPublishRMQObjtoList = false;
}

void TQoPEGActions::ActionRun::Begin() {
    if (a_.dbm->InTransaction()) return;
    a_.dbm->StartTransaction(a_.G().connectionname);
    began_ = true;
}

void TQoPEGActions::ActionRun::Commit() {
    if (began_) {
        began_ = false;
        a_.dbm->Commit(a_.G().connectionname);
    }
    if (outermost_ && a_.bAddPublishRMQObjtoList) a_.PushMessagesToRMQ();
}

void TQoPEGActions::ActionRun::Fail(const std::string& Text, const std::string& Result) {
    a_.Trace("Exception in " + a_.servicename + " : " + Text);
    a_.Trace("Result : " + Result);
    if (began_) {
        began_ = false;
        a_.dbm->RollBack(a_.G().connectionname);
    }
    // Nothing of a failed action is announced, and its second transaction ends with it.
    if (a_.PublishMsgObjList.size() > collected_) a_.PublishMsgObjList.resize(collected_);
    a_.EndTrans();
}

void TQoPEGActions::NewActionSdef(const TJSONValue& Request, const std::string& RequestName,
                                  const std::string& Transid, bool ReadFlags) {
    RetireSdef();
    Sdef = std::make_unique<TStructDef>(*QoProvider, Transid, "", "");
    if (!ReadFlags) return;
    const auto value = [&](const char* name) { return Trim(RequestValue(Request, RequestName, name)); };
    bIsAmendmentProcess = SameText(value("isamendment"), "true");
    if (bIsAmendmentProcess) sQoRecordId = value("recordid");
    Sdef->IsAmendmentEnabled = bIsAmendmentProcess;
    Sdef->isPegAttached = SameText(value("ispeg"), "true");
}

void TQoPEGActions::SaveEnteredValues(const TJSONValue& Request, const std::string& RequestName,
                                      const std::string& Transid, const std::string& QopApp,
                                      bool KeyFromRequest, bool RecordTaskData) {
    const TJSONValue* found = FindPath(Request, {RequestName, "userdata"});
    if (!found) {
        Trace("UserData not available in the " + RequestName + " service request.");
        // Nothing is saved; the record is loaded for the next-task conditions and the notifications.
        LoadTaskRecord(Transid, RequestName);
        return;
    }
    if (!found->is_object())
        throw Exception("UserData of the " + RequestName + " service request is not an object.");
    TJSONValue userdata = *found;
    if (RecordTaskData) {
        AddRecToQoTaskData(RequestName, sGlobTaskId, JSONToString(userdata), Request);
        bHasTstructData = HasTstructData(userdata, Transid);
    }
    Trace("Prepare SaveData JSON ");
    TJSONValue payload = {{"qopapp", QopApp},
                          {"username", qoUserName},
                          {"password", qoPassword},
                          {"seed", ""},
                          {"trace", tfile},
                          {"recordid", "0"},
                          {"changedrows", TJSONValue::object()}};
    if (KeyFromRequest) {
        // The saved record carries the task's key value.
        const std::string keyField = RequestValue(Request, RequestName, "keyfield");
        userdata.erase(keyField);
        userdata[keyField] = RequestValue(Request, RequestName, "keyvalue");
    }
    const std::string recdata = RecordDataText(userdata);
    Trace("Calling SaveForm : ");
    const std::string saved =
        SaveForm(GetSaveFormPayLoad(std::move(payload), Transid, recdata), Transid, RequestName);
    Trace("Result of SaveForm : " + saved);
    // A save the form refused ends the action before anything is recorded.
    RaiseRefusedSave(saved);
}

std::string TQoPEGActions::RunDecision(const std::string& Action, const TJSONValue& Request) {
    const std::string requestName = LowerCase(Action);
    const bool skip = Action == "QoSkip", approve = Action == "QoApprove" || skip,
               reject = Action == "QoReject";
    servicename = Action;
    // A skip publishes its messages at once.
    ActionRun run(*this, !skip);
    const std::string input = "JSON input received: " + MaskSecrets(JSONToString(Request));
    if (Action == "QoCheck")
        WriteMobileLog(input);
    else
        Trace(input);
    JsonObject = Request;
    const auto raw = [&](const char* name) { return RequestValue(Request, requestName, name); };
    const auto value = [&](const char* name) { return Trim(raw(name)); };
    TGeneralFunctions& g = G();
    std::string result;
    try {
        const auto required = [&](const char* name, const char* head) {
            std::string v = value(name);
            if (v.empty())
                throw Exception(std::string(head) + " not specified in the " + Action + " service request.");
            return v;
        };
        qoUserName = required("username", "Username");
        const std::string transid = required("transid", "Transid");
        sGlobTaskId = required("taskid", "TaskId");
        const std::string taskName = required("taskname", "TaskName");
        const std::string processName = required("processname", "ProcessName");
        const std::string status = required("status", "Status");
        tfile = !skip || (g.DoDebug && g.DoDebug->Active()) ? std::string("true") : value("trace");
        run.Begin();
        CheckMayAct(sGlobTaskId, qoUserName);
        if (reject) sGlobKeyValue = raw("keyvalue");
        NewActionSdef(Request, requestName, transid, true);
        SaveEnteredValues(Request, requestName, transid, approve || reject ? raw("qopapp") : std::string(),
                          approve, !skip);
        AddRecToQoActiveTaskStatus(Request, requestName);
        const std::string keyField = raw("keyfield");
        if (!reject) {
            const std::string keyValue = raw("keyvalue");
            if (skip)
                sGlobKeyValue = keyValue;
            else
                PushNotificationNew(sGlobTaskId, processName, taskName, transid, keyField, keyValue);
            GetQoPriorTaskData(sGlobTaskId, processName, transid);
            AddRecToQoActiveTasks(GetNextTask(taskName, processName, transid).get());
            AddRecToQoProcess(processName, taskName, GetTaskType(sGlobTaskId), sGlobTaskId, transid, keyValue,
                              raw("status"));
            DoAutoForwardForSameUser(sGlobTaskId);
            if (approve && !skip && bIsAmendmentProcess && bIsFinalApproval) Amend(true);
        } else {
            AddRecToQoProcess(processName, taskName, GetTaskType(sGlobTaskId), sGlobTaskId, transid,
                              sGlobKeyValue, status);
            if (bIsAmendmentProcess) Amend(false);
            PushNotificationNew(sGlobTaskId, processName, taskName, transid, keyField, sGlobKeyValue);
        }
        result = "{\"status\":\"success\",\"msg\":\"" + Action + " completed successfully.\"}";
        run.Commit();
    } catch (const std::exception& e) {
        const std::string text = e.what();
        run.Fail(text, result);
        if (reject) throw Exception("{\"status\":\"failed\",\"msg\":" + JSONQuote(text) + "}");
        throw Exception(text);
    }
    return result;
}

void TQoPEGActions::Amend(bool Accept) {
    TKMVDataObj& data = *KMVDataObj;
    const std::string transid = RequestValue(JsonObject, LowerCase(servicename), "transid");
    if (!dbCall || !SameText(dbCall->transid(), transid)) {
        if (!data.DbCall || !SameText(data.DbCall->transid(), transid)) {
            data.CreateAndSetDbCall(transid, "", nullptr);
            data.DbCall->CreateMapObjects();
        }
        dbCall = data.DbCall.get();
        dbCall->LoadData(StrToFloat(sQoRecordId));
    }
    TQoAmend amend(dbCall->Struct.get());
    amend.StoreData = dbCall->StoreData.get();
    amend.Parser = dbCall->Parser.get();
    amend.Object_KMVDataObj = &data;
    amend.DBCall = &dbCall->NewMaxRows;
    amend.CallValidateAndSave = [this](bool split) { return ValidateAndSaveForm(split); };
    if (Accept)
        amend.AcceptAmend();
    else
        amend.DiscardAmend();
}

void TQoPEGActions::RetireSdef() {
    // The collected messages point to the definition of their action: it lives until they are pushed.
    if (Sdef && !PublishMsgObjList.empty()) retiredSdefs_.push_back(std::move(Sdef));
    Sdef.reset();
    if (PublishMsgObjList.empty()) retiredSdefs_.clear();
}

void TQoPEGActions::RaiseRefusedSave(const std::string& Saved) {
    auto answer = TryParseJSON(Saved);
    if (!answer || !answer->is_object() || !answer->contains("error")) return;
    const TJSONValue& error = (*answer)["error"];
    const TJSONValue* msg = error.is_object() ? FindPath(error, {"msg"}) : nullptr;
    throw Exception(msg ? JSONValueText(*msg) : JSONToString(error));
}

std::string TQoPEGActions::RecordDataText(const TJSONValue& UserData) {
    return "[ {\"qop_recid1\": [  { \"rowno\": \"001\", \"text\": \"0\", \"columns\":" +
           JSONToString(UserData) + "}]}]";
}
