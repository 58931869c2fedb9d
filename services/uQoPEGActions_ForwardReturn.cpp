// The forward and the return of a task. Both check the request and that the session's user holds the task
// and proved their password, save the values entered on the task's form, write the status row and the
// task's notification, and open the task that follows: the forward the next task of the step, the return
// a copy of the earlier task for the user it goes back to (with the process-table row). They answer JSON
// objects; nothing of a failed action stays written or is announced.
#include "services/uQoPEGActions.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/QOMLibrary.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "provider/uPasswordCheck.h"
#include "services/MaskSecrets.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;

TJSONValue TQoPEGActions::QoForward(const TJSONValue& Request) {
    return RunForwardOrReturn("QoForward", Request);
}

TJSONValue TQoPEGActions::QoReturn(const TJSONValue& Request) {
    return RunForwardOrReturn("QoReturn", Request);
}

void TQoPEGActions::CheckActionPassword(const std::string& Password, const std::string& Seed) {
    TGeneralFunctions& g = G();
    auto user = OpenBound("select password from qousers where " + Lower() + "(username) = :u",
                          {{LowerCase(g.username)}});
    const std::string stored = user && !user->isempty() ? pegimpl::Col(*user, "password") : std::string();
    if (!VerifyPassword(g, stored, Password, Seed)) throw Exception("Invalid password.");
}

TJSONValue TQoPEGActions::RunForwardOrReturn(const std::string& Action, const TJSONValue& Request) {
    const std::string requestName = LowerCase(Action);
    const bool isReturn = Action == "QoReturn";
    servicename = Action;
    WriteMobileLog("JSON input received: " + MaskSecrets(JSONToString(Request)));
    JsonObject = Request;
    const auto raw = [&](const char* name) { return RequestValue(Request, requestName, name); };
    const auto value = [&](const char* name) { return Trim(raw(name)); };

    // The members are tested before anything else runs; the first missing one is answered.
    struct Required {
        const char* name;
        std::string* into;
        const char* head;
    };
    std::string qopapp, transid, taskName, processName, status;
    const Required required[] = {
        {"qopapp", &qopapp, "application(qopapp)"},   {"username", &qoUserName, "Username"},
        {"password", &qoPassword, "Password"},        {"transid", &transid, "Transid"},
        {"taskid", &sGlobTaskId, "TaskId"},           {"taskname", &taskName, "TaskName"},
        {"processname", &processName, "ProcessName"}, {"status", &status, "Status"}};
    for (const Required& r : required) {
        *r.into = value(r.name);
        if (!r.into->empty()) continue;
        const std::string text =
            std::string(r.head) + " not specified in the " + Action + " service request.";
        TJSONValue failure = {{"status", "failed"}, {"msg", text}};
        if (r.into == &qopapp) return {{"error", failure}};
        return failure;
    }
    std::string returnTo = value("returnto");
    if (returnTo.empty()) returnTo = "0";
    tfile = "true";

    // The forward's messages are collected as well, so that none goes out for a forward rolled back.
    ActionRun run(*this, true);
    std::string result;
    try {
        run.Begin();
        CheckMayAct(sGlobTaskId, qoUserName);
        CheckActionPassword(qoPassword, raw("seed"));
        // The forward keeps the amendment and process flags of the form's own header.
        NewActionSdef(Request, requestName, transid, isReturn);
        SaveEnteredValues(Request, requestName, transid, raw("qopapp"), false, true);
        AddRecToQoActiveTaskStatus(Request, requestName);
        PushNotificationNew(sGlobTaskId, processName, taskName, transid, raw("keyfield"), raw("keyvalue"));
        const auto open = [this](std::unique_ptr<TXDS> tasks) {
            AddRecToQoActiveTasks(tasks && !tasks->eof() ? tasks.get() : nullptr);
        };
        if (!isReturn) {
            open(GetNextTaskForQoForward(taskName, processName, transid));
        } else {
            GetPriorTask(sGlobTaskId, taskName, processName, transid, returnTo);
            open(returnTo == "0"
                     ? GetNextTaskForQoReturn_New(processName, sQoTaskPriorTask, sQoTaskPriorIndex, transid,
                                                  sGlobKeyValue)
                     : GetNextTaskForQoReturnToPriorIndex(processName, sQoTaskPriorTask, sQoTaskPriorIndex,
                                                          transid, sGlobKeyValue));
            AddRecToQoProcess(processName, taskName, GetTaskType(sGlobTaskId), sGlobTaskId, transid,
                              sGlobKeyValue, status);
        }
        result = "{\"status\":\"success\",\"msg\":\"" + Action + " completed successfully.\"}";
        run.Commit();
    } catch (const std::exception& e) {
        const std::string text = e.what();
        run.Fail(text, result);
        return TJSONValue{{"status", "failed"}, {"msg", text}};
    }
    return ParseJSON(qopegactions::NormalizeJSONSeparators(result));
}
