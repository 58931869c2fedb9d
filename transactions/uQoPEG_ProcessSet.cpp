// The process-set evaluation: a process's rows read like a small script of command rows ("if", "else if",
// "else", "end", "break") and task rows; a pass creates the tasks of one group, the make task of a save
// passes the level gate and resolves the group after it, and a finished group moves the process on to the
// next. The group and sub-task queries live here too.
#include "transactions/uQoPEG.h"

#include "data/uXDS.h"
#include "formula/UParse.h"
#include "foundation/DbKinds.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Bind;
using pegimpl::Col;

namespace {

// The statement's first row only, in the dialect's form.
std::string FirstRowOnly(const std::string& kind, const std::string& select, const std::string& rest) {
    // Oracle numbers rows before it sorts them, so the sorted statement goes in a subquery and
    // ROWNUM is tested outside it. Testing it inside would pick an arbitrary row and not the
    // newest.
    if (kind == "oracle") return "select * from (" + select + rest + ") where ROWNUM = 1";
    // substr(7) drops the leading "select " (seven characters), so the select text must begin with
    // exactly that: "select indexno from ..." becomes "select top 1 indexno from ...".
    if (kind == "ms sql") return "select top 1 " + select.substr(7) + rest;
    return select + rest + " LIMIT 1";
}

// The conditions of the group look-ups from " where" on: the other tasks of a group (:p, :v, :n, :g) and
// the group's rows newest first (:p, :v, :g).
std::string GroupNamesWhere(const std::string& lower) {
    // The task named by :n is left out, so the result answers for its companions in the group and
    // is empty for a group of one.
    return " where " + lower + "(ProcessName) = :p and " + lower + "(KeyValue) = :v and " + lower +
           "(TaskName) <> :n and groupwithpriorindex = :g";
}
std::string GroupRowsWhere(const std::string& lower) {
    // Equal event times are settled by the higher indexno, which keeps the first row predictable
    // when several tasks of a group were written at the same moment.
    return " where " + lower + "(ProcessName) = :p and " + lower +
           "(KeyValue) = :v and groupwithpriorindex = :g order by eventdatetime desc, indexno desc";
}

// The lower-cased names as bound values.
void AddNames(std::vector<pegimpl::Bound>& values, const std::vector<std::string>& names) {
    for (const std::string& n : names) values.push_back({LowerCase(n)});
}

}  // namespace

std::string qopegsql::GroupIndexSQL(const std::string& kind, const std::string& lower) {
    return FirstRowOnly(kind, "select groupwithpriorindex from QoActiveTasks",
                        " where " + lower + "(ProcessName) = :p and " + lower + "(TaskName) = :n and " +
                            lower + "(Transid) = :t and " + lower +
                            "(KeyValue) = :v order by eventdatetime desc");
}

std::string qopegsql::GroupMaxIndexSQL(const std::string& kind, const std::string& lower) {
    return FirstRowOnly(kind, "select indexno from QoActiveTasks", GroupRowsWhere(lower));
}

// A task counts as open while QoActiveTaskStatus holds no row with its task id. The count must be
// at least 1, because an empty "in ()" list is not valid SQL; both callers return early on an
// empty list.
std::string qopegsql::OpenNamedTasksSQL(const std::string& lower, size_t count) {
    std::string marks;
    // A count of 3 gives ":n1,:n2,:n3". The values must follow :p and :v in the same order, which
    // is how the callers append them with AddNames.
    for (size_t i = 0; i < count; ++i) marks += (i ? ",:n" : ":n") + std::to_string(i + 1);
    return "select a.TaskId from QoActiveTasks a where " + lower + "(a.ProcessName) = :p and " + lower +
           "(a.KeyValue) = :v and " + lower + "(a.TaskName) in (" + marks +
           ") and not exists (select 1 from QoActiveTaskStatus b where b.taskid = a.taskid)";
}

// Unlike GetQoProcessDef this has no amendment test, since the caller already knows which process
// it continues. The IndexNo order matters: GetNextTask_PEGV2 steps from a group's row to the one
// after it.
std::string qopegsql::ProcessSetSQL(const std::string& lower) {
    return "SELECT ppm.powner as processowner, ppm.pownerflg as processownerflg, pdv.* FROM QoprocessDefV2 "
           "pdv JOIN qopdef_peg_processmaster ppm ON pdv.processname = ppm.caption WHERE " +
           lower + "(pdv.ProcessName) = :p and " + lower + "(pdv.active) = 't' ORDER BY IndexNo asc";
}

// Returns true when the row was a command and false for a task row, which then runs or is skipped
// by exec. The state is one pair of flags and not a stack, so a new "if" replaces the result of
// the one before. holds is called only where the outcome depends on the condition.
bool pegimpl::ScriptState::Command(const std::string& command, const std::function<bool()>& holds) {
    if (command == "if") {
        exec = matched = holds();
    } else if (command == "else if") {
        // matched remembers that a branch of this chain was already taken. For a false "if", a
        // true "else if" and an "else", exec and matched go false/false, true/true, false/true, so
        // just the middle branch runs.
        exec = matched ? false : !exec;
        if (exec) exec = matched = holds();
    } else if (command == "else") {
        exec = matched ? false : !exec;
        if (exec) matched = true;
    } else if (command == "end") {
        // Rows after the chain run unconditionally again, and clearing matched keeps this chain
        // from deciding a later one.
        exec = true;
        matched = false;
    } else if (command == "break") {
        // A break ends the pass without looking at exec; the caller copies stop into its loop
        // condition.
        stop = exec = true;
        matched = false;
    } else {
        // exec is left as it was, so consecutive task rows share the decision of the last command
        // row.
        return false;
    }
    return true;
}

std::string qopegsql::SubTaskNamesSQL(const std::string& lower) {
    return "select Taskname from qoprocessdefv2 where " + lower + "(ProcessName) = :p and " + lower +
           "(ParentTaskname) = :n and " + lower + "(active) = 't' order by IndexNo, SubIndexNo asc";
}

// Reads Defs from its current row, not from the first, so the caller must position it. PriorIndex
// and PriorTaskName are handed on to the tasks made here. After the first make the method comes
// back to itself through PegInit_PEGV2 and GetNextTask_PEGV2, with a fresh row set and a fresh
// script state.
void TQoPEG::EVALProcessSet(TXDS* Defs, const std::string& PriorIndex, const std::string& PriorTaskName) {
    Trace("EVALProcessSet starts...");
    // An exception while the make task was being added can leave this flag set, so every pass
    // starts by clearing it.
    bIsCurrentPEGTask = false;
    if (!Defs || Defs->isempty()) return;
    // The names of tasks made are shared by the nested passes and forgotten only when an outermost
    // pass begins. Clearing them at a deeper level would lose the trail that the parent task check
    // needs to stop a loop.
    if (evalDepth_ == 0) evalTasks_.clear();
    if (evalDepth_ >= kMaxEvalDepth) {
        Trace("EVALProcessSet/ Nested passes exceed their bound; this branch ends.");
        return;
    }
    // The depth goes back to its old value on every way out, including the early return after a
    // make and a rethrown exception.
    Restore<int> depth(evalDepth_, evalDepth_ + 1);
    bool stop = false, created = false, subSkip = false, firstRow = true;
    std::string taskId, status;
    pegimpl::ScriptState script;
    try {
        Trace("EVALProcessSet/ Current Record No : " + std::to_string(pegimpl::RowNumber(*Defs)));
        for (; !Defs->eof() && !stop; Defs->next()) {
            const std::string command = LowerCase(Col(*Defs, "TaskType"));
            // A pass that starts on "else" or "else if" continues behind a group whose branch was
            // the one taken. Marking the chain as matched makes the script skip its remaining
            // branches up to "end".
            if (firstRow && (command == "else" || command == "else if")) script.matched = true;
            firstRow = false;
            const std::string conditionText = Col(*Defs, "Applicability");
            const std::string grouping = LowerCase(Col(*Defs, "groupwithprior"));
            const std::string indexNo = Col(*Defs, "IndexNo");
            // While nothing has been made yet, a row without a task type that opens a group is run
            // even if the script state would skip it.
            if (!created && Trim(command).empty() && grouping == "f") script.exec = true;
            Trace("Command : " + command + ".  Condition : " + conditionText + ".  Grouping : " + grouping);
            // This is the level gate: the condition on the process's very first row decides
            // whether the process starts at all. A blank condition lets it through, and a false
            // one leaves the loop before any task or status is written.
            if (indexNo == "1" && command == "make" && !Trim(conditionText).empty()) {
                Trace("Evaluating condition for first make.");
                script.exec = ConditionHolds("EVALProcessSet", conditionText);
                if (!script.exec) break;
            }
            if (script.Command(command, [&] { return ConditionHolds("EVALProcessSet", conditionText); })) {
                stop = script.stop;
                continue;
            }
            // A task row.
            if (created && !grouping.empty() && grouping != "t") {
                stop = true;  // it starts the next group, which waits until this one is done
                continue;
            }
            // The row marked "f" gives its own index to the group and the "t" rows after it keep
            // that value: rows 4 (f), 5 (t) and 6 (t) all belong to group 4. The next "f" row
            // stops the pass above before it gets here if a task was already created.
            if (grouping == "f") sQoGroupWithPriorIndex = indexNo;
            const std::string process = Col(*Defs, "ProcessName"), task = Col(*Defs, "TaskName");
            if (Trim(task).empty()) continue;
            const std::string taskType = Col(*Defs, "TaskType");
            const std::string parent = Trim(Col(*Defs, "parenttaskname"));
            const bool isSubTask = !parent.empty();
            const std::string keyField = Col(*Defs, "KeyField");
            // The key value is read from the record only until the first make is done. Later
            // passes and the group and sub-task look-ups rely on this stored value, so it has to
            // be set before any of them runs.
            if (bIsFirstMake) sPEGGlobalKeyValue = FieldValue(keyField);
            Trace("EVALProcessSet/ProcessName : " + process + ". TaskName : " + task);
            bool decided = false;
            std::string made;  // the task this row made, if any
            // made is filled only when a task id came back, so a task that was not created never
            // enters evalTasks_. An empty id also overwrites taskId, and the row then does not
            // count as created.
            const auto add = [&](TXDS* rows, const std::string& name) {
                taskId = AddRecToQoActiveTasks(rows, PriorIndex, PriorTaskName);
                if (!taskId.empty()) made = name;
            };
            std::vector<std::string> siblings;
            // Once one sub-task was found completed, the later sub-task rows of this pass are
            // skipped whatever the script says. A row without a parent is not affected.
            if (isSubTask && subSkip) {
                Trace("EVALProcessSet/ Skipping SubTask " + task);
                status = "skipped";
                taskId.clear();
            } else if (!script.exec) {
                Trace("EVALProcessSet/ Skipping PEG init for this transaction.");
                status = "skipped";
                taskId.clear();
            } else if (SameText(taskType, "make") && bIsFirstMake) {
                // These members describe the make to the code that adds the task, so they are set
                // before the call. The sub-task flag and the parent name outlive this pass: a
                // nested pass uses them to see that the make's sub-task chain has ended.
                bIsCurrentPEGTask = true;
                bCurMakeIsSubTask = isSubTask;
                sCurMakeTasksParent = parent;
                Trace("EVALProcessSet/ Calling AddRecToQoActiveTasks / PEG init for this transaction.");
                add(Defs, task);
                bIsCurrentPEGTask = false;
                status = "made";
                decided = true;
            } else if (bCurMakeIsSubTask && !isSubTask) {
                // The sub-task chain of the make is over: its parent's task is made again.
                stop = true;
                decided = true;
                // The names are kept in lower case, so the test ignores case. Without it a parent
                // that leads back to its own sub-task would be made again and again until the
                // depth bound ends it.
                if (evalTasks_.count(LowerCase(sCurMakeTasksParent))) {
                    Trace("EVALProcessSet/ Parent task " + sCurMakeTasksParent +
                          " leads back to a task of this evaluation; this branch ends.");
                    taskId.clear();
                } else {
                    Trace("EVALProcessSet/ Getting parent tasks XDS.");
                    // The parent is made again from its earlier row in QoActiveTasks and not from
                    // the definition row at hand. The flag covers both the look-up and the adding.
                    bIsParentTask = true;
                    auto parentRows =
                        GetParentTaskXDSOfSubTask(process, sCurMakeTasksParent, sPEGGlobalKeyValue);
                    add(parentRows.get(), sCurMakeTasksParent);
                    bIsParentTask = false;
                }
            } else if (HasSubTasks(process, parent, siblings)) {
                decided = true;
                if (HasActiveSubTasks(process, sPEGGlobalKeyValue, siblings)) {
                    stop = true;  // a sibling is still open
                } else if (HaveSubTasksCompleted(process, task, sPEGGlobalKeyValue)) {
                    subSkip = true;
                } else {
                    // Reached when no sibling is open and this sub-task has no status row yet, so
                    // sub-tasks are made in turn and not repeated for the same key value.
                    add(Defs, task);
                }
            } else {
                add(Defs, task);
                decided = true;
            }
            // The task id is the last one made in the pass, not only this row's.
            if (decided && !taskId.empty()) created = true;
            // This must happen before PegInit_PEGV2 below, whose nested pass looks in evalTasks_
            // for the tasks already made.
            if (!made.empty()) evalTasks_.insert(LowerCase(made));
            if (SameText(taskType, "make") && bIsFirstMake) {
                // The first make gets a status row whether it was made or skipped. Here status is
                // one of these two, because the sub-task skip, the script skip and the make branch
                // come before all the others.
                taskId = AddRecToQoActiveTaskStatus(Defs, taskId, status);
                GetTaskParams(process, task, sPEGGlobalKeyValue, TransType);
                if (status == "made") {
                    // Cleared before the nested pass starts, so that further make rows are treated
                    // as ordinary tasks there and the stored key value stays.
                    bIsFirstMake = false;
                    PegInit_PEGV2(Defs);
                    AddRecToQoProcess(Defs, taskId, "made");
                    DoAutoForwardForSameUser(taskId);
                    // The nested pass has already gone on with the rows behind this group, so
                    // continuing the loop here would handle them twice.
                    return;
                }
                if (status == "skipped") stop = true;
            }
        }
    } catch (const EExpressionError&) {
        throw;  // a condition the formula language cannot read fails the caller, which reports it
    } catch (const std::exception& e) {
        Trace(std::string("Error in EVALProcessSet ") + e.what());
        // Other failures end the pass with a trace, and the caller gets no sign of them.
        return;
    }
    Trace("EVALProcessSet ends.");
}

// Works on the row where Defs stands and does not move it. The key value is read afresh from the
// record's field, and CanInitiatePEG decides whether the process may go on.
void TQoPEG::PegInit_PEGV2(TXDS* Defs) {
    if (!Defs) return;
    Trace("PegInit_PEGV2 starts...");
    const std::string indexNo = Col(*Defs, "IndexNo"), task = Col(*Defs, "Taskname"),
                      process = Col(*Defs, "ProcessName");
    const std::string keyValue = FieldValue(Col(*Defs, "KeyField"));
    if (CanInitiatePEG(process, task, indexNo, keyValue))
        GetNextTask_PEGV2(task, process, keyValue, TransType);
    Trace("PegInit_PEGV2 ends.");
}

// Moves a process on after a task: it loads the full row set, checks that no other task of the
// group is open, places the cursor on the row of the group's newest task and evaluates from the
// row behind it. With a newest task at index 4, evaluation starts at the next active row, say 5 or
// 10.
void TQoPEG::GetNextTask_PEGV2(const std::string& TaskName, const std::string& ProcessName,
                               const std::string& KeyValue, const std::string& TransId) {
    const std::string L = Lower();
    auto defs = NewXDS();
    defs->setbuffered(true);
    Bind(*defs, qopegsql::ProcessSetSQL(L), {{LowerCase(ProcessName)}});
    defs->open();
    if (defs->isempty()) {
        Trace("CheckQoProcessDef_PEGV2/Process not found for this transaction.");
        return;
    }
    // Each search begins at the first row and leaves the cursor on the match, which the steps
    // below depend on. Values are compared as trimmed text, so "05" does not match "5".
    const auto seek = [&](const char* column, const std::string& value) {
        for (defs->first(); !defs->eof(); defs->next())
            if (SameText(Trim(Col(*defs, column)), Trim(value))) return true;
        return false;
    };
    if (!seek("TaskName", TaskName)) {
        Trace("CheckQoProcessDef_PEGV2/Task not found for this transaction.");
        return;
    }
    std::string group, maxIndex;
    // group is filled even when the answer is false. A failed look-up also gives false but leaves
    // group empty, so the test after this one stops the process there.
    if (IsSameGroupedIndexTaskExistsAndActive(ProcessName, TaskName, TransId, group, &maxIndex)) {
        Trace(
            "GetNextTask_PEGV2/ Parallel taks found and the task is active. So skipping the GetNextTask "
            "process "
            "now.");
        return;
    }
    if (Trim(group).empty()) {
        // A task row without a group index gives the group no newest task to move on from.
        Trace("GetNextTask_PEGV2/No group index for this task.");
        return;
    }
    // maxIndex is empty when the combined query does not apply to the database or failed, and then
    // it is read separately. If the index is no longer among the active rows, nothing is started.
    if (!seek("IndexNo", maxIndex.empty() ? GetMaxIndexNo(ProcessName, group) : maxIndex)) return;
    // Copied before the cursor moves on, because the new tasks record this row as their
    // predecessor.
    const std::string keptTask = Col(*defs, "TaskName"), keptIndex = Col(*defs, "IndexNo");
    defs->next();
    if (defs->eof()) return;  // the group was the last of the set
    Trace("GetNextTask_PEGV2/Calling EVALProcessSet...");
    GetTaskParams(ProcessName, TaskName, KeyValue, TransId);
    EVALProcessSet(defs.get(), keptIndex, keptTask);
    Trace("GetNextTask_PEGV2 ends.");
}

// Gives an empty text when there is no matching row. Like the other pegimpl look-ups here it lets
// exceptions through; the TQoPEG methods that wrap them trace the error and return a fallback.
std::string pegimpl::GroupIndexOf(TXDS& q, const std::string& kind, const std::string& lower,
                                  const std::string& processName, const std::string& taskName,
                                  const std::string& transid, const std::string& keyValue) {
    std::string result;
    FirstValue(q, qopegsql::GroupIndexSQL(kind, lower),
               {{LowerCase(processName)}, {LowerCase(taskName)}, {LowerCase(transid)}, {LowerCase(keyValue)}},
               "groupwithpriorindex", result);
    return result;
}

std::vector<std::string> pegimpl::GroupTaskNamesOf(TXDS& q, const std::string& lower,
                                                   const std::string& processName,
                                                   const std::string& taskName, const std::string& keyValue,
                                                   const std::string& groupIndex) {
    std::vector<std::string> names;
    Bind(q, "select TaskName from QoActiveTasks" + GroupNamesWhere(lower),
         {{LowerCase(processName)}, {LowerCase(keyValue)}, {LowerCase(taskName)}, {groupIndex}});
    q.open();
    for (; !q.eof(); q.next()) names.push_back(Col(q, "TaskName"));
    q.close();
    return names;
}

// The id itself is not used; finding one row is the answer. Without names there is nothing to wait
// for.
bool pegimpl::AnyOpenTaskOf(TXDS& q, const std::string& lower, const std::string& processName,
                            const std::string& keyValue, const std::vector<std::string>& names) {
    if (names.empty()) return false;
    std::vector<pegimpl::Bound> values{{LowerCase(processName)}, {LowerCase(keyValue)}};
    AddNames(values, names);
    std::string id;
    return FirstValue(q, qopegsql::OpenNamedTasksSQL(lower, names.size()), values, "TaskId", id);
}

std::string pegimpl::GroupMaxIndexOf(TXDS& q, const std::string& kind, const std::string& lower,
                                     const std::string& processName, const std::string& keyValue,
                                     const std::string& groupIndex) {
    std::string result;
    // With no row for the group its own index stands in, which is the index of the row that opened
    // it.
    if (!FirstValue(q, qopegsql::GroupMaxIndexSQL(kind, lower),
                    {{LowerCase(processName)}, {LowerCase(keyValue)}, {groupIndex}}, "indexno", result))
        result = groupIndex;
    return result;
}

std::string TQoPEG::GetGroupWithPriorIndexNo(const std::string& ProcessName, const std::string& TaskName,
                                             const std::string& TransId) {
    try {
        return pegimpl::GroupIndexOf(*NewXDS(), SqlDialect(Kind()), Lower(), ProcessName, TaskName, TransId,
                                     sPEGGlobalKeyValue);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetGroupWithPriorIndexNo ") + e.what());
        return {};
    }
}

std::vector<std::string> TQoPEG::GetSameGroupedIndexTaskNames(const std::string& ProcessName,
                                                              const std::string& TaskName,
                                                              const std::string& GroupIndex) {
    try {
        return pegimpl::GroupTaskNamesOf(*NewXDS(), Lower(), ProcessName, TaskName, sPEGGlobalKeyValue,
                                         GroupIndex);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetSameGroupedIndexTaskNames ") + e.what());
        return {};
    }
}

// Asks whether another task of the same group is still open; TaskName itself is not counted. False
// can mean no group index, no companions, none of them open or a failed query, so a caller that
// must tell these apart looks at GroupIndex. MaxIndex may be null if the newest index is not
// wanted.
bool TQoPEG::IsSameGroupedIndexTaskExistsAndActive(const std::string& ProcessName,
                                                   const std::string& TaskName, const std::string& TransId,
                                                   std::string& GroupIndex, std::string* MaxIndex) {
    try {
        GroupIndex = GetGroupWithPriorIndexNo(ProcessName, TaskName, TransId);
        Trace("IsSameGroupedIndexTaskExistsAndActive/ GroupWithPriorIndexNo : " + GroupIndex);
        if (Trim(GroupIndex).empty()) return false;
        std::vector<std::string> names;
        // The combined query saves a round trip. Where it returns false the names come from the
        // plain query, and MaxIndex stays empty for the caller to resolve.
        if (!MaxIndex || !GroupNamesAndMaxIndex(ProcessName, TaskName, GroupIndex, names, *MaxIndex))
            names = GetSameGroupedIndexTaskNames(ProcessName, TaskName, GroupIndex);
        return pegimpl::AnyOpenTaskOf(*NewXDS(), Lower(), ProcessName, sPEGGlobalKeyValue, names);
    } catch (const std::exception& e) {
        Trace(std::string("Error in IsSameGroupedIndexTaskExistsAndActive ") + e.what());
        return false;
    }
}

bool TQoPEG::GroupNamesAndMaxIndex(const std::string& ProcessName, const std::string& TaskName,
                                   const std::string& GroupIndex, std::vector<std::string>& names,
                                   std::string& maxIndex) {
    const std::string& kind = Kind();
    // The statement puts an order and a limit inside one half of a union, which these databases
    // accept in parentheses. For the others the caller uses the separate queries.
    if (kind != "postgre" && kind != "mysql" && kind != "mariadb") return false;
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        // The rows GetSameGroupedIndexTaskNames (qo_k 1) and GetMaxIndexNo (qo_k 2) read, with their own
        // conditions.
        Bind(
            *q,
            "select * from ((select 1 as qo_k, TaskName, null as indexno from QoActiveTasks" +
                GroupNamesWhere(L) + ") union all (select 2, null, indexno from QoActiveTasks" +
                GroupRowsWhere(L) + " limit 1)) qo_group",
            {{LowerCase(ProcessName)}, {LowerCase(sPEGGlobalKeyValue)}, {LowerCase(TaskName)}, {GroupIndex}});
        q->open();
        names.clear();
        maxIndex = GroupIndex;  // the group index without a row
        for (q->first(); !q->eof(); q->next()) {
            if (Col(*q, "qo_k") == "1")
                names.push_back(Col(*q, "TaskName"));
            else
                maxIndex = Col(*q, "indexno");
        }
        q->close();
        return true;
    } catch (const std::exception& e) {
        Trace(std::string("GroupNamesAndMaxIndex/ ") + e.what());
        // Half-read results are dropped so that the fallback starts clean and an empty maxIndex
        // tells the caller to read it again.
        names.clear();
        maxIndex.clear();
        return false;
    }
}

std::string TQoPEG::GetMaxIndexNo(const std::string& ProcessName, const std::string& GroupIndex) {
    try {
        return pegimpl::GroupMaxIndexOf(*NewXDS(), SqlDialect(Kind()), Lower(), ProcessName,
                                        sPEGGlobalKeyValue, GroupIndex);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetMaxIndexNo ") + e.what());
        // A failed query gives the same answer as a group without rows.
        return GroupIndex;
    }
}

// Fills the list with the lower-cased names of the parent's active sub-tasks, ordered by IndexNo
// and SubIndexNo. The list is emptied first, so a blank parent leaves nothing from an earlier
// call.
bool TQoPEG::HasSubTasks(const std::string& ProcessName, const std::string& ParentTask,
                         std::vector<std::string>& SubTaskList) {
    SubTaskList.clear();
    if (Trim(ParentTask).empty()) return false;
    bool result = false;
    try {
        auto q = NewXDS();
        Bind(*q, qopegsql::SubTaskNamesSQL(Lower()), {{LowerCase(ProcessName)}, {LowerCase(ParentTask)}});
        q->open();
        result = !q->isempty();
        for (; !q->eof(); q->next()) SubTaskList.push_back(LowerCase(Col(*q, "Taskname")));
        q->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in HasSubTasks ") + e.what());
    }
    return result;
}

bool TQoPEG::HasActiveSubTasks(const std::string& ProcessName, const std::string& KeyValue,
                               const std::vector<std::string>& SubTaskList) {
    if (SubTaskList.empty()) return false;
    try {
        std::vector<pegimpl::Bound> values{{LowerCase(ProcessName)}, {LowerCase(KeyValue)}};
        AddNames(values, SubTaskList);
        auto q = NewXDS();
        std::string id;
        return pegimpl::FirstValue(*q, qopegsql::OpenNamedTasksSQL(Lower(), SubTaskList.size()), values,
                                   "TaskId", id);
    } catch (const std::exception& e) {
        Trace(std::string("Error in HasActiveSubTasks ") + e.what());
        // A failed query counts as none open, and the row then goes on to the completion test.
        return false;
    }
}

// Tests the single task TaskName, not a list. Any status row for this process, task and key value
// counts, whatever status it holds.
bool TQoPEG::HaveSubTasksCompleted(const std::string& ProcessName, const std::string& TaskName,
                                   const std::string& KeyValue) {
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        std::string id;
        return pegimpl::FirstValue(
            *q,
            "select taskid from QoActiveTaskStatus where " + L + "(ProcessName) = :p and " + L +
                "(Taskname) = :n and " + L + "(KeyValue) = :v",
            {{LowerCase(ProcessName)}, {LowerCase(TaskName)}, {LowerCase(KeyValue)}}, "taskid", id);
    } catch (const std::exception& e) {
        Trace(std::string("Error in HaveSubTasksCompleted ") + e.what());
        return false;
    }
}

// The caller owns the rows and gets null when the query fails. No matching task gives an empty
// set, not null.
std::unique_ptr<TXDS> TQoPEG::GetParentTaskXDSOfSubTask(const std::string& ProcessName,
                                                        const std::string& ParentTask,
                                                        const std::string& KeyValue) {
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        q->setbuffered(true);
        Bind(*q,
             "select * from QoActiveTasks where " + L + "(ProcessName) = :p and " + L +
                 "(Taskname) = :n and " + L + "(Keyvalue) = :v order by IndexNo, SubIndexNo asc",
             {{LowerCase(ProcessName)}, {LowerCase(ParentTask)}, {LowerCase(KeyValue)}});
        q->open();
        return q;
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetParentTaskXDSOfSubTask ") + e.what());
        return nullptr;
    }
}

void TQoPEG::GetNextProcessAmendmentTask() {
    try {
        // With an empty process name GetQoProcessDef picks the amendment processes if the
        // structure has amendments enabled, and otherwise the ones that are not amendments. Null
        // means it failed and has already logged the error.
        std::unique_ptr<TXDS> defs = GetQoProcessDef(TransType, "");
        if (!defs) return;
        if (defs->isempty()) {
            Trace("GetNextProcessAmendmentTask/Process not found for this transaction.");
            return;
        }
        defs->first();
        // The start state is reset before the pass because EVALProcessSet reads members that an
        // earlier evaluation may have changed.
        ResetStartState();
        // Index "0" and an empty name say that no task comes before this one.
        WithKnownRows([&] { EVALProcessSet(defs.get(), "0", ""); });
    } catch (const EExpressionError&) {
        throw;  // a condition the formula language cannot read fails the caller, which reports it
    } catch (const std::exception& e) {
        LogError("GetNextProcessAmendmentTask", e.what());
    }
}
