// Hand-overs of a task: send (save the task's form, then transfer), transfer to a list of users, and the
// forward of an escalation. Each closes the task with its status row and opens copies for the new users
// through the re-issue writer.
#include "services/uQoPEGActions.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;

namespace {

// The items of a comma list up to its first empty one.
std::vector<std::string> LeadingItems(const std::string& list) {
    // The list ends at the first blank item, not at the end of the text: "ann, bob,,cid" gives ann
    // and bob, and a blank text gives no items.
    std::vector<std::string> out;
    for (const std::string& item : SplitString(list, ",")) {
        if (Trim(item).empty()) break;
        out.push_back(Trim(item));
    }
    return out;
}

}  // namespace

// Makes Work all or nothing. If a transaction is already running, Work just joins it, and an
// exception travels up to whoever opened it. That is how a failing transfer inside QoSend also
// undoes the form save made before it.
void TQoPEGActions::InActionTransaction(const std::function<void()>& Work) {
    if (dbm->InTransaction()) {
        Work();
        return;
    }
    TGeneralFunctions& g = G();
    dbm->StartTransaction(g.connectionname);
    // Armed only after the transaction has started, so a failing start does not trigger a
    // rollback. If Work throws, Release is not reached and the guard rolls back as the scope is
    // left.
    ScopeExit rollBack([&] { dbm->RollBack(g.connectionname); });  // unless the work succeeds
    Work();
    rollBack.Release();
    dbm->Commit(g.connectionname);
}

// Closes the task with a "transferred" status row and opens one copy of it for each user in the
// list. An empty user list or an unknown task throws before anything is written.
std::string TQoPEGActions::TransferPEGTask(const std::string& Transid, const std::string& TaskId,
                                           const std::string& Users, const std::string& SendToActor,
                                           const std::string& Comments) {
    Trace("TransferPEGTask starts...");
    std::string result;
    try {
        if (Trim(Users).empty()) throw Exception("TransferPEGTask/ ToUser is empty. Taskid : " + TaskId);
        // Set before the status row is written, because AddRecToQoActiveTaskStatus takes its
        // Transid column from TransType and not from the task row.
        TransType = Transid;
        auto task = GetTaskDataset(TaskId, true);
        if (!task || task->isempty()) throw Exception("No Task found for the TaskId " + TaskId);
        sQoRecordId = GetRecIDUsingTaskId(TaskId);
        sQoSendToActor = SendToActor;
        // The comments reach the status row only while bQoSend is set, which QoSend does before it
        // calls this method.
        sQoSendToComments = Comments;
        InActionTransaction([&] {
            AddRecToQoActiveTaskStatus(task.get(), "transferred");
            for (const std::string& user : LeadingItems(Users)) {
                // The writer reads from wherever the cursor stands, so the dataset is rewound for
                // each user to make every copy start from the first row.
                task->first();
                // The empty assign mode selects the writer's branch for a named user, which stores
                // the user directly with assigntoflg 9.
                AddRecToQoActiveTasks(task.get(), "", user);
            }
        });
        result = "{\"status\":\"success\",\"msg\":\"Task Transferred successfully.\"}";
    } catch (const std::exception& e) {
        const std::string text = std::string("Error in TransferPEGTask ") + e.what();
        Trace(text);
        throw Exception(text);
    }
    Trace("TransferPEGTask ends.");
    return result;
}

std::string TQoPEGActions::ForwardPEGTask(const std::string& pTaskId, int pPEGActionFlagValue,
                                          const std::string& pEscalateToActor) {
    Trace("ForwardPEGTask starts...");
    std::string result;
    try {
        auto task = GetTaskDataset(pTaskId, true);
        if (!task || task->isempty()) throw Exception("No Task found for the TaskId " + pTaskId);
        // The flag value doubles as the assign mode of the re-issue writer: 1 gives the manager of
        // the row's user, 6 the skip-level manager, and 2 reads pEscalateToActor as an actor name.
        const std::string mode = IntToStr(pPEGActionFlagValue);
        InActionTransaction([&] {
            AddRecToQoActiveTaskStatus(task.get(), "forwarded");
            // The newer escalation treats pEscalateToActor as a comma list and re-issues the task
            // once per item. The older one hands over the whole text in a single call, commas
            // included.
            if (bIsPEGRemindEscalateV2) {
                for (const std::string& item : LeadingItems(pEscalateToActor)) {
                    task->first();
                    AddRecToQoActiveTasks(task.get(), mode, item);
                }
            } else {
                AddRecToQoActiveTasks(task.get(), mode, pEscalateToActor);
            }
        });
        result = "{\"status\":\"success\",\"msg\":\"Forwarded successfully.\"}";
    } catch (const std::exception& e) {
        const std::string text = std::string("Error in ForwardPEGTask ") + e.what();
        Trace(text);
        throw Exception(text);
    }
    Trace("ForwardPEGTask ends.");
    return result;
}

// Saves the form values sent with the request and then transfers the task, as one unit. The
// request is read from its "qosend" member; a missing transid, taskid or sendtouser fails before
// any database work.
std::string TQoPEGActions::QoSend(const TJSONValue& Request) {
    Trace("QoPEGActions/QoSend starts...");
    servicename = "QoSend";
    // LoadTaskRecord later reads the task id from this object, so it has to be set before SaveForm
    // runs.
    JsonObject = Request;
    std::string result;
    try {
        const auto raw = [&](const char* name) { return RequestValue(Request, "qosend", name); };
        // Trims the value and throws a ready JSON failure text if nothing is left. The head is the
        // name shown in that text, for example "TaskId not specified in the QoSend service
        // request."
        const auto required = [&](const char* name, const char* head) {
            const std::string v = Trim(raw(name));
            if (v.empty())
                throw Exception(
                    "{\"status\":\"failed\",\"msg\":" +
                    JSONQuote(std::string(head) + " not specified in the QoSend service request.") + "}");
            return v;
        };
        const std::string transid = required("transid", "Transid");
        sGlobTaskId = required("taskid", "TaskId");
        const std::string actor = Trim(raw("sendtoactor"));
        const std::string users = required("sendtouser", "sendtouser");
        const std::string comments = raw("comments");
        qoUserName = Trim(raw("username"));
        // The access check, the save and the transfer share one transaction: the transactions
        // wanted by SaveForm and TransferPEGTask join it, so a failure in either leaves neither a
        // saved form nor a moved task.
        InActionTransaction([&] {
            CheckMayAct(sGlobTaskId, qoUserName);
            // While set, the record is found through the task id, status rows carry the send
            // comments, and re-issued tasks publish a notification. Both ways out of this method
            // reset it, so that later actions on the same object do not behave like a send.
            bQoSend = true;
            RetireSdef();
            // HasTstructData and getDisplayData read this definition, so it must be in place
            // before the user data is examined.
            Sdef = std::make_unique<TStructDef>(*QoProvider, transid, "", "");
            std::string recdata = "[]";
            if (const TJSONValue* found = FindPath(Request, {"qosend", "userdata"})) {
                if (!found->is_object())
                    throw Exception("UserData of the qosend service request is not an object.");
                TJSONValue userdata = *found;
                bHasTstructData = HasTstructData(userdata, transid);
                // The key field takes the request's keyvalue, even if the user data brought
                // another value for the same name.
                userdata.erase(raw("keyfield"));
                userdata[raw("keyfield")] = raw("keyvalue");
                recdata = RecordDataText(userdata);
            } else {
                Trace("UserData not available in the qosend service request.");
            }
            Trace("Prepare SaveData JSON ");
            TJSONValue payload = {{"qopapp", raw("qoapp")},
                                  {"username", raw("username")},
                                  {"password", raw("password")},
                                  {"seed", raw("seed")},
                                  {"trace", tfile},
                                  {"recordid", "0"},
                                  {"changedrows", TJSONValue::object()}};
            const std::string saved =
                SaveForm(GetSaveFormPayLoad(std::move(payload), transid, recdata), transid, "qosend");
            Trace("Result of SaveForm : " + saved);
            // SaveForm returns a denied access as text instead of throwing, so its result has to
            // be examined here, before the task is handed on.
            RaiseRefusedSave(saved);
            result = TransferPEGTask(transid, sGlobTaskId, users, actor, comments);
            Trace("QoSend/PEGActionResult : " + result);
        });
    } catch (const std::exception& e) {
        Trace(std::string("QoPEGActions/QoSend Error : ") + e.what());
        // The failure path clears the same state as the normal end, and does so before the
        // exception is passed on.
        RetireSdef();
        bQoSend = false;
        throw Exception(std::string("Error in QoSend ") + e.what());
    }
    RetireSdef();
    bQoSend = false;
    Trace("QoPEGActions/QoSend ends.");
    return result;
}
