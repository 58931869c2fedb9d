// Prior tasks and return targets of the task actions: the prior user and initiator of the next tasks, the
// tasks that follow a task within its step, the prior step, task and user of a task with the user a return
// goes to, and the earlier task rows a return re-creates. Every value is bound.
#include "services/uQoPEGActions.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Col;

namespace {

// The condition that a task row of QoActiveTasks a is live: some status row of it is not "skipped".
const char* const kLive =
    " and exists(select taskid from QoActiveTaskStatus b where a.taskid=b.taskid and lower(taskstatus) <> "
    "'skipped') ";

}  // namespace

// Returns the query already opened and positioned on its first row, or at eof when nothing
// matches; the caller owns it. The values carry no placeholder names, so list them in the order in
// which the placeholders occur in the SQL. Errors pass to the caller.
std::unique_ptr<TXDS> TQoPEGActions::OpenBound(const std::string& sql,
                                               const std::vector<pegimpl::Bound>& values) {
    auto q = NewXDS();
    pegimpl::Bind(*q, sql, values);
    q->open();
    return q;
}

// Sets the prior user and the initiator for the tasks about to be created. The record is
// identified by sGlobKeyValue, not by a parameter, so that field must be set before the call.
void TQoPEGActions::GetQoPriorTaskData(const std::string&, const std::string& ProcessName,
                                       const std::string& Transid) {
    Trace("GetQoPriorTaskData starts...");
    try {
        // Needs no database access, so it holds even when the initiator lookup below throws and is
        // traced.
        sQoTaskPriorUserName = qoUserName;
        // The user who created the record's earliest task; the index and task id make the order definite.
        sQoTaskInitiator = GetFieldDataFromDB("QoActiveTasks", "FromUser",
                                              {{"processname", ProcessName, true},
                                               {"keyvalue", sGlobKeyValue, true},
                                               {"transid", Transid, true}},
                                              "priorindex, eventdatetime, indexno, taskid", false);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetQoPriorTaskData ") + e.what());
    }
    Trace("GetQoPriorTaskData ends.");
}

// Returns the query standing on the row after TaskName within the same step, or at eof when no
// further row exists. The caller reads on from there and must not expect the task's own row first.
std::unique_ptr<TXDS> TQoPEGActions::GetNextTaskForQoForward(const std::string& TaskName,
                                                             const std::string& ProcessName,
                                                             const std::string& Transid) {
    Trace("GetNextTaskForQoForward starts...");
    const std::string L = Lower();
    // The rows of the task's step, in their order within the step. Version-2 processes take their active
    // definition rows, with the owner columns of their process master that the version-2 writer reads.
    const std::string rows =
        bIsPEGV2
            ? "select ppm.powner as processowner, ppm.pownerflg as processownerflg, d.* from "
              "QoprocessDefV2 d join qopdef_peg_processmaster ppm on d.processname = ppm.caption where " +
                  L + "(d.active) = 't' and "
            : std::string("select * from QoProcessDef d where ");
    const std::string table = bIsPEGV2 ? "QoprocessDefV2" : "QoProcessDef";
    // A task name can occur in several steps; min(IndexNo) settles on the lowest, so a task found
    // in steps 3 and 5 yields the rows of step 3. Process and transaction are bound twice, once
    // for the outer select and once for the inner one.
    auto q = OpenBound(rows + L + "(d.ProcessName)=:p and " + L + "(d.Transid)=:t and d.IndexNo = (select " +
                           "min(IndexNo) from " + table + " where " + L + "(ProcessName)=:p2 and " + L +
                           "(Transid)=:t2 and " + L + "(TaskName)=:n) order by d.IndexNo, d.SubIndexNo",
                       {{LowerCase(ProcessName)},
                        {LowerCase(Transid)},
                        {LowerCase(ProcessName)},
                        {LowerCase(Transid)},
                        {LowerCase(TaskName)}});
    bool found = false;
    // The loop's next() still runs after the match, before the condition is tested again. With
    // rows A, B, C and the task B, the cursor ends on C; with the task C it ends at eof.
    for (; !q->eof() && !found; q->next()) found = SameText(Col(*q, "TaskName"), TaskName);
    if (q->eof()) Trace("GetNextTaskForQoForward/ Only one index found in this task.");
    Trace("GetNextTaskForQoForward ends.");
    return q;
}

// Fills the prior task fields and the return-to user from the task's own row, and falls back to
// the process definition for the step and task. Run it before the two return lookups below, which
// read sQoTaskInitiator and sQoReturnToUserName.
void TQoPEGActions::GetPriorTask(const std::string& TaskId, const std::string& TaskName,
                                 const std::string& ProcessName, const std::string& Transid,
                                 const std::string& ReturnTo) {
    Trace("GetPriorTask starts...");
    const std::string L = Lower();
    {
        auto q = OpenBound(
            "select PriorIndex,PriorTaskName,PriorUserName,Initiator,processowner from QoActiveTasks "
            "where " +
                L + "(ProcessName)=:p and " + L + "(TaskName) = :n and TaskId = :i",
            {{LowerCase(ProcessName)}, {LowerCase(TaskName)}, {TaskId}});
        if (!q->eof()) {
            sQoTaskPriorIndex = Col(*q, "PriorIndex");
            sQoTaskPriorTask = Col(*q, "PriorTaskName");
            sQoTaskPriorUserName = Col(*q, "PriorUserName");
            sQoTaskInitiator = Col(*q, "Initiator");
            // "0" returns to the initiator, "1" to the prior user, and any other value, including
            // an empty one, to the process owner stored on the task row.
            sQoReturnToUserName = ReturnTo == "0"   ? sQoTaskInitiator
                                  : ReturnTo == "1" ? sQoTaskPriorUserName
                                                    : Col(*q, "processowner");
        }
    }
    // Without a prior step or prior task, the first step of the definition becomes the target.
    // Only index and task name are taken from it; the user fields are left as they are.
    if (sQoTaskPriorIndex.empty() || sQoTaskPriorTask.empty()) {
        auto q = OpenBound("select IndexNo,TaskName from QoProcessDef where " + L + "(ProcessName)=:p and " +
                               L + "(Transid)=:t and IndexNo = 1",
                           {{LowerCase(ProcessName)}, {LowerCase(Transid)}});
        if (!q->eof()) {
            sQoTaskPriorIndex = Col(*q, "IndexNo");
            sQoTaskPriorTask = Col(*q, "TaskName");
        } else {
            Trace("GetPriorTask/ Prior Task not found for the task " + TaskName);
        }
    }
    Trace("GetPriorTask ends.");
}

// Copies from the current row without moving the cursor, so the caller can still read the result
// from its first row. An empty result leaves the fields unchanged.
void TQoPEGActions::TakePriorOfFirstRow(TXDS& q) {
    if (q.eof()) return;
    sQoTaskPriorIndex = Col(q, "PriorIndex");
    sQoTaskPriorTask = Col(q, "PriorTaskName");
    sQoTaskPriorUserName = Col(q, "PriorUserName");
}

// Works in two passes: the first finds the step of the earliest live "make" task of the record's
// initiator, the second fetches the live "make" rows of that step for whichever user.
// sQoTaskInitiator must be set beforehand. When the first pass finds nothing, its empty query is
// returned and the prior fields stay untouched.
std::unique_ptr<TXDS> TQoPEGActions::GetNextTaskForQoReturn_New(const std::string& ProcessName,
                                                                const std::string&, const std::string&,
                                                                const std::string& Transid,
                                                                const std::string& KeyValue) {
    Trace("GetNextTaskForQoReturn_New starts...");
    const std::string L = Lower();
    auto q = OpenBound("select a.* from QoActiveTasks a where " + L + "(ProcessName)=:p and " + L +
                           "(tasktype) = 'make' and " + L + "(Transid)=:t and " + L + "(KeyValue)=:v and " +
                           L + "(initiator)=:i" + kLive + "order by EventDateTime, IndexNo, SubIndexNo desc",
                       {{LowerCase(ProcessName)},
                        {LowerCase(Transid)},
                        {LowerCase(KeyValue)},
                        {LowerCase(sQoTaskInitiator)}});
    if (q->eof()) {
        Trace("GetNextTaskForQoReturn_New/ Task not found.");
        Trace("GetNextTaskForQoReturn_New ends.");
        return q;
    }
    // The index is copied out before q is reassigned, because the assignment destroys the first
    // query.
    const std::string index = Col(*q, "IndexNo");
    q = OpenBound("select a.* from QoActiveTasks a where " + L + "(ProcessName)=:p and " + L +
                      "(tasktype) = 'make' and " + L + "(KeyValue)=:v and IndexNo = :x" + kLive +
                      "order by IndexNo, SubIndexNo asc",
                  {{LowerCase(ProcessName)}, {LowerCase(KeyValue)}, {index, "n"}});
    TakePriorOfFirstRow(*q);
    Trace("GetNextTaskForQoReturn_New ends.");
    return q;
}

// Finds the live rows of the given prior step and task for this record, newest last by event time.
// It depends on sQoReturnToUserName, which GetPriorTask sets. The caller gets an empty query when
// neither search matches.
std::unique_ptr<TXDS> TQoPEGActions::GetNextTaskForQoReturnToPriorIndex(const std::string& ProcessName,
                                                                        const std::string& PriorTask,
                                                                        const std::string& PriorIndex,
                                                                        const std::string&,
                                                                        const std::string& KeyValue) {
    Trace("GetNextTaskForQoReturnToPriorIndex starts...");
    const std::string L = Lower();
    const std::string head = "select a.* from QoActiveTasks a where " + L +
                             "(ProcessName)=:p and IndexNo = :x and " + L + "(TaskName)=:n and " + L +
                             "(KeyValue)=:v and ";
    const std::string order = "order by EventDateTime, IndexNo, SubIndexNo desc";
    const std::vector<pegimpl::Bound> values{
        {LowerCase(ProcessName)}, {PriorIndex, "n"}, {LowerCase(PriorTask)}, {LowerCase(KeyValue)}};
    // The rows held by the return-to user, else the unassigned rows of the step.
    std::vector<pegimpl::Bound> held = values;
    // The user goes to the end of the list because its placeholder comes after the four in the
    // shared part of the SQL; the fallback uses the list without it.
    held.push_back({LowerCase(sQoReturnToUserName)});
    auto q = OpenBound(head + L + "(ToUser)=:u" + kLive + order, held);
    // Unassigned rows are tried only when the user holds none, so the two kinds never mix in one
    // result. Both an empty string and a null count as unassigned.
    if (q->eof()) q = OpenBound(head + "((ToUser='') or (ToUser is Null))" + kLive + order, values);
    // Taken after the fallback, so the prior fields describe the rows that are actually returned.
    TakePriorOfFirstRow(*q);
    Trace("GetNextTaskForQoReturnToPriorIndex ends.");
    return q;
}
