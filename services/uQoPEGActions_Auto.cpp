// The engine's own approvals: automatic approval of a task by its id, approval of an orphan task,
// forwarding of the next tasks held by the same user, and the bulk approval of a user's tasks. Each runs
// the approve (or check) action with a request the engine builds; the engine's approvals act without the
// holder check, each in a savepoint of the running transaction so that a failed one leaves no row.
#include "services/uQoPEGActions.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "transactions/uPublishToRMQ.h"

#include <array>
#include "transactions/uQoPEG_Internal.h"

using namespace platform;

namespace {

// Goes out as the status text of both automatic paths, auto approval by id and same-user
// forwarding; sGlobStatusReason tells the two apart.
const char* const kForwarded = "The task was automatically forwarded.";

// The statements of a savepoint on the session's kind: set, roll back to, release ("" none).
struct SavepointTexts {
    std::string set, undo, release;
};

// The kind is compared exactly, so it must be the spelling SqlDialect returns; any other kind gets
// the three-statement form. For "ms sql" and "qopeg_sp3" the texts are "save transaction
// qopeg_sp3", "rollback transaction qopeg_sp3" and an empty release, which InSavepoint skips. The
// name is joined into the SQL as it stands, so it must be a plain identifier.
SavepointTexts SavepointOf(const std::string& kind, const std::string& name) {
    if (kind == "ms sql") return {"save transaction " + name, "rollback transaction " + name, ""};
    if (kind == "oracle") return {"savepoint " + name, "rollback to savepoint " + name, ""};
    return {"savepoint " + name, "rollback to savepoint " + name, "release savepoint " + name};
}

}  // namespace

// Runs Work so that an exception from it undoes only what Work wrote. The exception itself still
// reaches the caller: the guard rolls back but catches nothing.
void TQoPEGActions::InSavepoint(const std::function<void()>& Work) {
    // A savepoint needs a running transaction. Without one Work runs bare, and a failure here
    // takes back neither rows nor collected messages.
    if (!dbm->InTransaction()) {
        Work();
        return;
    }
    // The counter is raised before use, so a call nested in Work gets another name than the one
    // around it: with qopeg_sp1 outside and qopeg_sp2 inside, undoing the inner one keeps the
    // outer work.
    const SavepointTexts sp =
        SavepointOf(SqlDialect(dbm->Connection->DbType), "qopeg_sp" + std::to_string(++savepoints_));
    const auto run = [this](const std::string& sql) {
        auto q = NewXDS();
        pegimpl::Bind(*q, sql, {});
        q->execsql();
    };
    // Set before the guard exists: if this statement fails, there is no savepoint to roll back to
    // and none is tried.
    run(sp.set);
    // Marks where Work's own messages begin. With 2 messages collected before and 3 added by a
    // Work that throws, the list is cut back to 2. The size test in the guard keeps resize from
    // padding the list with empty entries when Work left it shorter.
    const size_t collected = PublishMsgObjList.size();
    ScopeExit undo([&] {  // unless the work succeeds
        run(sp.undo);
        // The messages of the undone action are not sent.
        if (PublishMsgObjList.size() > collected) PublishMsgObjList.resize(collected);
    });
    Work();
    // Disarmed before the release statement, since a released savepoint can no longer be rolled
    // back to.
    undo.Release();
    if (!sp.release.empty()) run(sp.release);
}

// Builds the request in the shape the actions read: the body under RequestName, beside empty
// globalvars and uservars. The kind flags and status texts come from members, not parameters, so a
// caller must set bIsAmendment, bIsPEGAttached and the texts before the call.
TJSONValue TQoPEGActions::PreparePEGQoPEGActionsRequestPayload(
    const std::string& RequestName, const std::string& Status, const std::string& Transid,
    const std::string& TaskId, const std::string& ProcessName, const std::string& TaskName,
    const std::string& KeyField, const std::string& KeyValue, const std::string& SendToUser) {
    TGeneralFunctions& g = G();
    TJSONValue r = {{"redisportno", ""},
                    {"redisserver", ""},
                    {"redispwd", ""},
                    {"qopapp", dbm->Connection ? dbm->Connection->ConnectionName : std::string()},
                    {"username", g.username},
                    {"seed", ""},
                    {"trace", g.DoDebug && g.DoDebug->Active() ? "True" : ""},
                    {"transid", Transid},
                    {"taskid", TaskId},
                    {"taskname", TaskName},
                    {"processname", ProcessName},
                    {"keyfield", KeyField},
                    {"keyvalue", KeyValue},
                    {"status", Status}};
    // The flag travels as the text "true", not as a JSON boolean, and the record id is looked up
    // from process, form and key value.
    if (bIsAmendment) {
        r["isamendment"] = "true";
        r["recordid"] = GetRecID(ProcessName, Transid, KeyValue);
    }
    if (bIsPEGAttached) r["ispeg"] = "true";
    // Text and reason fall back independently: a bulk text "ok" with an empty bulk reason sends
    // "ok" together with sGlobStatusReason.
    r["statustext"] = sQoBulkStatusText.empty() ? sGlobStatusText : sQoBulkStatusText;
    r["statusreason"] = sQoBulkStatusReason.empty() ? sGlobStatusReason : sQoBulkStatusReason;
    // The key is left out for a blank user instead of being sent empty.
    if (!Trim(SendToUser).empty()) r["sendtouser"] = SendToUser;
    r["userdata"] = TJSONValue::object();
    TJSONValue payload = {
        {RequestName, r}, {"globalvars", TJSONValue::object()}, {"uservars", TJSONValue::object()}};
    Trace("QoPEGActions/PreparePEGQoPEGActionsRequestPayload RequestPayload " + JSONToString(payload));
    return payload;
}

// Runs one decision and returns the action's result text; an exception passes through after the
// savepoint is undone and the walk's state is back. "qocheck" selects QoCheck, any other request
// name QoApprove.
std::string TQoPEGActions::EngineDecision(const std::string& RequestName, const std::string& Status,
                                          const std::string& Transid, const std::string& TaskId,
                                          const std::string& ProcessName, const std::string& TaskName,
                                          const std::string& KeyField, const std::string& KeyValue) {
    const TJSONValue payload = PreparePEGQoPEGActionsRequestPayload(
        RequestName, Status, Transid, TaskId, ProcessName, TaskName, KeyField, KeyValue, "");
    // The engine's decision runs on this object in the middle of an action or a task walk: the state the
    // walk goes on with is the walk's own again afterwards. A snapshot of its own type rather than a
    // ScopeExit: the values put back are its members, which a guard would carry as a capture each.
    struct State {
        // Must stay the first member: state{*this} binds it, and the default initialisers below
        // then copy from it in order of declaration. A further value to be preserved needs both a
        // member here and a line in the destructor. Members not listed, such as TransType and the
        // status texts, keep what the nested action leaves in them.
        TQoPEGActions& a;
        bool engine = a.bEngineAction, amendment = a.bIsAmendmentProcess, final = a.bIsFinalApproval,
             hasData = a.bHasTstructData;
        std::string service = a.servicename, user = a.qoUserName, key = a.sGlobKeyValue, task = a.sGlobTaskId,
                    priorIndex = a.sQoTaskPriorIndex, priorTask = a.sQoTaskPriorTask,
                    priorUser = a.sQoTaskPriorUserName, initiator = a.sQoTaskInitiator,
                    group = a.sQoGroupWithPriorIndex, record = a.sQoRecordId;
        TJSONValue request = a.JsonObject;
        // Only the pointer is kept, so the object behind it must still exist when the destructor
        // puts it back.
        TDbCall* call = a.dbCall;
        // Moved, not copied: the nested action starts with an empty Sdef and cannot replace or
        // destroy the structure the walk is still using.
        std::unique_ptr<TStructDef> def = std::move(a.Sdef);
        ~State() {
            // Comes before the assignment below, which would otherwise destroy whatever structure
            // the nested action left in Sdef.
            a.RetireSdef();
            a.Sdef = std::move(def);
            a.bEngineAction = engine;
            a.bIsAmendmentProcess = amendment;
            a.bIsFinalApproval = final;
            a.bHasTstructData = hasData;
            a.servicename = service;
            a.qoUserName = user;
            a.sGlobKeyValue = key;
            a.sGlobTaskId = task;
            a.sQoTaskPriorIndex = priorIndex;
            a.sQoTaskPriorTask = priorTask;
            a.sQoTaskPriorUserName = priorUser;
            a.sQoTaskInitiator = initiator;
            a.sQoGroupWithPriorIndex = group;
            a.sQoRecordId = record;
            a.JsonObject = std::move(request);
            a.dbCall = call;
        }
    } state{*this};
    // Set after the snapshot, so the destructor restores the earlier value; a decision nested in
    // another engine decision therefore returns to true, not to false.
    bEngineAction = true;
    std::string result;
    InSavepoint([&] { result = RequestName == "qocheck" ? QoCheck(payload) : QoApprove(payload); });
    return result;
}

// Approves one task and keeps any failure to itself: the trace is the only sign of it, and the
// caller goes on as after a success.
void TQoPEGActions::DoPEGApproval(const std::string& Transid, const std::string& TaskId,
                                  const std::string& ProcessName, const std::string& TaskName,
                                  const std::string& KeyField, const std::string& KeyValue) {
    try {
        const std::string result = EngineDecision("qoapprove", "approved", Transid, TaskId, ProcessName,
                                                  TaskName, KeyField, KeyValue);
        Trace("DoPEGApproval/PEGActionResult : " + result);
    } catch (const std::exception& e) {
        Trace(std::string("QoPEGActions/DoPEGApproval Error : ") + e.what());
    }
}

// Approves the task with this id from the values of its own row. An unknown id approves nothing,
// yet the flag and texts at the end are reset all the same.
void TQoPEGActions::CallPEGApproveUsingTaskId(const std::string& pTaskId) {
    try {
        auto task = GetTaskDataset(pTaskId, false);
        if (task && !task->isempty()) {
            const auto col = [&](const char* column) { return pegimpl::Col(*task, column); };
            const std::string taskId = col("TaskId"), transid = col("Transid");
            // Set before EngineDecision takes its snapshot, so sGlobTaskId and sQoRecordId still
            // point to this task after the approval.
            sGlobTaskId = taskId;
            TransType = transid;
            sQoRecordId = GetRecIDUsingTaskId(taskId);
            // Without the flag, the request carries whatever status text and reason the members
            // already hold.
            if (bautoapproval) {
                sGlobStatusText = kForwarded;
                sGlobStatusReason =
                    "The task was automatically forwarded because Auto Approval was enabled for this task.";
            }
            DoPEGApproval(transid, taskId, col("ProcessName"), col("TaskName"), col("KeyField"),
                          col("Keyvalue"));
        }
    } catch (const std::exception& e) {
        // The engine core logs and goes on: a failed look-up leaves the task open.
        Trace(std::string("CallPEGApproveUsingTaskId Error : ") + e.what());
    }
    // Reached after a caught failure too. The flag and texts count for one call only; left
    // standing, they would mark a later approval as automatically forwarded.
    bautoapproval = false;
    sGlobStatusText.clear();
    sGlobStatusReason.clear();
}

// An orphan is a grouped task without a holder. Both tests on ToUser are needed: Oracle stores an
// empty string as null, so the comparison with '' never matches there, while other databases keep
// the two apart.
bool TQoPEGActions::IsOrphanTask(const std::string& TaskId) {
    auto q = OpenBound(
        "select TaskId from QoActiveTasks where TaskId = :id and ((ToUser = '') or (ToUser is null)) "
        "and " +
            Lower() + "(Grouped) = 't'",
        {{TaskId}});
    return q && !q->isempty();
}

// Does nothing for a task that has a holder or is not grouped. A failed look-up counts as no
// approval and is only traced.
void TQoPEGActions::DoAutoApprovalForOrphanTasks(const std::string& pTransid, const std::string& pTaskId,
                                                 const std::string& pProcessName,
                                                 const std::string& pTaskName, const std::string& pKeyField,
                                                 const std::string& pKeyValue) {
    try {
        if (IsOrphanTask(pTaskId))
            DoPEGApproval(pTransid, pTaskId, pProcessName, pTaskName, pKeyField, pKeyValue);
    } catch (const std::exception& e) {
        Trace(std::string("QoPEGActions/DoAutoApprovalForOrphanTasks Error : ") + e.what());
    }
}

// Takes the process and key value from the given task's row and forwards the tasks open for that
// pair. The exception AutoForwardTaskIfSameUserFound rethrows ends here, so the action that called
// this is not broken by it.
void TQoPEGActions::DoAutoForwardForSameUser(const std::string& pTaskId) {
    try {
        // The session's user becomes the acting user, and the texts of an earlier action are
        // cleared so that they do not reach the forwarded tasks.
        qoUserName = G().username;
        sGlobStatusText.clear();
        sGlobStatusReason.clear();
        auto task = GetTaskDataset(pTaskId, false);
        if (task && !task->isempty()) {
            sGlobTaskId = pegimpl::Col(*task, "TaskId");
            TransType = pegimpl::Col(*task, "Transid");
            AutoForwardTaskIfSameUserFound(pegimpl::Col(*task, "ProcessName"),
                                           pegimpl::Col(*task, "Keyvalue"));
        }
    } catch (const std::exception& e) {
        Trace(std::string("QoPEGActions/DoAutoForwardForSameUser Error : ") + e.what());
    }
}

// Decides the open check and approve tasks a user has passed to himself. A row from U1 to U1
// without a status is forwarded, a row from U1 to U2 waits for U2, and a make task is left alone
// whoever holds it.
void TQoPEGActions::AutoForwardTaskIfSameUserFound(const std::string& ProcessName,
                                                   const std::string& KeyValue) {
    try {
        // The left join keeps tasks without a status row, and the null test in the where clause
        // then selects them. Moved into the join condition, that test would let decided tasks
        // through as well.
        auto q = OpenBound(
            "SELECT a.* FROM QoActiveTasks a LEFT JOIN QoActiveTaskStatus s ON a.taskid = s.taskid AND "
            "a.transid = s.transid AND a.keyfield = s.keyfield AND a.keyvalue = s.keyvalue WHERE "
            "a.processname = "
            ":p AND a.keyvalue = :v AND a.fromuser = a.touser AND " +
                Lower() +
                "(a.tasktype) in ('check','approve') AND s.taskstatus IS null order by a.eventdatetime, "
                "a.indexno, a.taskid",
            {{ProcessName}, {KeyValue}});
        if (!q) return;
        // The rows are read first: the nested actions write the tables the dataset reads.
        struct Row {
            std::string taskId, transid, process, task, keyField, keyValue, type;
        };
        std::vector<Row> rows;
        for (q->first(); !q->eof(); q->next()) {
            const auto col = [&](const char* column) { return pegimpl::Col(*q, column); };
            // Filled by position: the order must match the members of Row. Tasks created by the
            // decisions below are not added to this list.
            rows.push_back({col("TaskId"), col("Transid"), col("ProcessName"), col("TaskName"),
                            col("KeyField"), col("Keyvalue"), col("TaskType")});
        }
        if (!rows.empty()) Trace("QoPEGActions/Sameuser found in both the current and next levels.");
        for (const Row& r : rows) {
            Trace("QoPEGActions/Processing Task : " + r.taskId + " - " + r.task);
            // Set again for each row because EngineDecision does not preserve these texts, and a
            // nested CallPEGApproveUsingTaskId clears them.
            sGlobStatusText = kForwarded;
            sGlobStatusReason =
                "The task was automatically forwarded due to the presence of the same \"To user\" in both "
                "the "
                "current and next levels.";
            // Ignores case, as the query does: "Check" leads to qocheck with status "checked", and
            // the only other type selected to qoapprove with "approved".
            const bool check = SameText(r.type, "check");
            const std::string result =
                EngineDecision(check ? "qocheck" : "qoapprove", check ? "checked" : "approved", r.transid,
                               r.taskId, r.process, r.task, r.keyField, r.keyValue);
            Trace("DoAutoForwardForSameUser/PEGActionResult : " + result);
        }
    } catch (const std::exception& e) {
        // The first failure ends the loop: later rows are not tried, while decisions already made
        // stay in the running transaction.
        Trace(std::string("QoPEGActions/AutoForwardTaskIfSameUserFound Error : ") + e.what());
        throw;
    }
}

// Matches the process by caption with both sides in lower case; an unknown process counts as no
// amendment.
bool TQoPEGActions::IsAmendmentProcess(const std::string& ProcessName) {
    auto q = OpenBound("select amendment from qopdef_peg_processmaster app where " + Lower() +
                           "(caption) = :p and " + Lower() + "(amendment) = 't'",
                       {{LowerCase(ProcessName)}});
    return q && !q->isempty();
}

// Approves the listed tasks one by one and returns an entry for each one found. The outer
// "success" only says that the bulk ran: the outcome of a task is in its own entry. For ids "A,B"
// with B held by someone else, the answer has an entry for A and none for B.
std::string TQoPEGActions::DoBulkQoApprove(const TJSONValue& Request) {
    TGeneralFunctions& g = G();
    TJSONValue tasks = TJSONValue::array();
    ScopeExit clearKinds([this] { bIsAmendment = bIsPEGAttached = false; });  // also after a failure
    try {
        if (!Request.is_object()) throw Exception("Invalid request payload.");
        const std::string ids = Trim(RequestValue(Request, "qoapprove", "taskid"));
        if (ids.empty()) throw Exception("TaskId not specified in the service request.");
        qoUserName = Trim(RequestValue(Request, "qoapprove", "username"));
        sQoBulkStatusText = RequestValue(Request, "qoapprove", "statustext");
        sQoBulkStatusReason = RequestValue(Request, "qoapprove", "statusreason");
        // Only the tasks the requesting user holds; the ids are bound one by one.
        std::vector<pegimpl::Bound> values;
        std::string marks;
        // Blank parts are skipped without a gap in the numbering, since the marker takes its
        // number from values.size(): "A,,B" gives ":t0,:t1" with the values A and B.
        for (const std::string& id : SplitString(ids, ",")) {
            if (Trim(id).empty()) continue;
            marks += (marks.empty() ? ":t" : ",:t") + std::to_string(values.size());
            values.push_back({Trim(id)});
        }
        // Added last because :u is the last marker of the statement.
        values.push_back({qoUserName});
        // Read to the end before the first approval, which writes the tables this query reads. The
        // six values must keep the order in which the loop below unpacks them.
        std::vector<std::array<std::string, 6>> rows;
        if (auto q = OpenBound("Select * from QoActiveTasks where TaskId in (" + marks +
                                   ") and (ToUser = :u) "
                                   "order by eventdatetime, indexno, taskid",
                               values)) {
            for (q->first(); !q->eof(); q->next()) {
                const auto col = [&](const char* column) { return pegimpl::Col(*q, column); };
                rows.push_back({col("TaskId"), col("Transid"), col("ProcessName"), col("TaskName"),
                                col("KeyField"), col("Keyvalue")});
            }
        }
        // A transaction already running belongs to the caller, who also ends it. Starting one
        // otherwise is what gives InSavepoint something to work in; without it a failed task would
        // keep its partial rows.
        const bool began = !dbm->InTransaction();
        if (began) dbm->StartTransaction(g.connectionname);
        ScopeExit rollBack([&] {  // unless committed
            if (began) dbm->RollBack(g.connectionname);
        });
        // The approvals are nested in the bulk: its messages go out once, after the commit.
        const bool outermost = !bAddPublishRMQObjtoList;
        bAddPublishRMQObjtoList = true;
        ScopeExit nestingEnds([&] {
            if (outermost) bAddPublishRMQObjtoList = false;
        });
        // Guards run in reverse order: after a failure the messages are dropped first, then the
        // collecting flag is reset, then the transaction is rolled back. Within an outer action
        // the list is left alone, as it may hold that action's messages.
        ScopeExit dropMessages([&] {  // unless pushed
            if (outermost) PublishMsgObjList.clear();
        });
        for (const auto& [taskId, transid, process, task, keyField, keyValue] : rows) {
            // Decided per task because the ids may belong to different processes; the payload
            // below reads both flags.
            bIsAmendment = IsAmendmentProcess(process);
            bIsPEGAttached = !bIsAmendment;
            sGlobTaskId = taskId;
            // The request's user acts: the holder check of the approve action applies to each task.
            TJSONValue payload = PreparePEGQoPEGActionsRequestPayload(
                "qoapprove", "approved", transid, taskId, process, task, keyField, keyValue, "");
            // Replaces the session's user, which the payload builder filled in.
            payload["qoapprove"]["username"] = qoUserName;
            TJSONValue one = {{"taskid", taskId}};
            try {
                std::string result;
                // A task that throws is rolled back alone and reported as failed with the
                // exception's message, and the loop goes on to the next.
                InSavepoint([&] { result = QoApprove(payload); });
                Trace("DoBulkQoApprove/PEGActionResult : " + result);
                one["status"] = "success";
                one["msg"] = "QoApprove completed successfully.";
            } catch (const std::exception& e) {
                Trace(std::string("QoPEGActions/DoBulkQoApprove Error : ") + e.what());
                one["status"] = "failed";
                one["msg"] = e.what();
            }
            tasks.push_back(std::move(one));
        }
        rollBack.Release();
        // The order matters: messages are pushed only once the rows are committed, so none
        // announces an approval that was rolled back. If the push throws, the list is still
        // cleared and the caller gets an error although the approvals stand.
        if (began) dbm->Commit(g.connectionname);
        if (outermost) PushMessagesToRMQ();
        dropMessages.Release();
    } catch (const std::exception& e) {
        Trace(std::string("QoPEGActions/DoBulkQoApprove Error : ") + e.what());
        // A failure reaches the caller as a general exception with the same message.
        throw Exception(e.what());
    }
    return JSONToString(TJSONValue{{"status", "success"}, {"tasks", tasks}});
}
