// Next-task resolution of the task actions. Version-2 processes: the definition rows after the acted-on
// task's group are walked as a small script (conditions, skipped branches, parallel groups, sub-tasks
// that re-open their parent) and the tasks that apply are written; nothing following an approval makes
// it final. Version-1 processes: the next task by NextTask expression, else by step and sub-step, skipping
// tasks whose applicability is false; a step with an open task waits.
#include "services/uQoPEGActions.h"

#include <functional>
#include <set>
#include <utility>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/FormulaTruth.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "transactions/uDbCall.h"
#include "transactions/uQoPEG.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Col;

namespace {

// Positions the dataset on the first row from the start whose column equals the value (letter case and
// blanks around ignored); false without one.
bool Seek(TXDS& q, const char* column, const std::string& value) {
    // The search begins at the first row wherever the dataset stood. Of several matches the first
    // wins, and after a miss the dataset is at its end.
    for (q.first(); !q.eof(); q.next())
        if (SameText(Trim(Col(q, column)), Trim(value))) return true;
    return false;
}

// What the version-1 walk reads of a definition row.
struct TDefinitionRow {
    std::string taskName, indexText, nextTask, applicability, keyField, transid;
    // The numbers serve to find the following step; indexText keeps the stored text, which is
    // handed on as the prior index.
    int indexNo = 0, subIndexNo = 0;
};

// Reads from the current row to the end. The copies let GetNextTask filter the same definitions
// again and again without a new statement for each try.
std::vector<TDefinitionRow> DefinitionRows(TXDS& q) {
    std::vector<TDefinitionRow> rows;
    for (; !q.eof(); q.next()) {
        TDefinitionRow d{Col(q, "TaskName"),      Col(q, "IndexNo"),  Col(q, "NextTask"),
                         Col(q, "Applicability"), Col(q, "KeyField"), Col(q, "transid")};
        // Text that is no number counts as step 0, sub-step 0.
        d.indexNo = StrToIntDef(d.indexText, 0);
        d.subIndexNo = StrToIntDef(Col(q, "SubIndexNo"), 0);
        rows.push_back(std::move(d));
    }
    return rows;
}

// The open tasks of the record `keyValue` whose lower-cased names are among `names`, in one process and
// form: the statement and its bound values.
std::pair<std::string, std::vector<pegimpl::Bound>> OpenStepTasks(const std::string& L,
                                                                  const std::string& processName,
                                                                  const std::string& transid,
                                                                  const std::vector<std::string>& names,
                                                                  const std::string& keyValue) {
    // Three names give ":n1,:n2,:n3". The list must not be empty, since "in ()" is not valid SQL;
    // both callers test that first.
    std::string marks;
    std::vector<pegimpl::Bound> values{{LowerCase(processName)}, {LowerCase(transid)}};
    for (size_t i = 0; i < names.size(); ++i) {
        marks += (i ? ",:n" : ":n") + std::to_string(i + 1);
        values.push_back({LowerCase(names[i])});
    }
    // The key value is added last because :v stands after the name marks in the statement.
    values.push_back({LowerCase(keyValue)});
    // A task is open as long as it has no status row at all; a row of any status, skipped
    // included, closes it.
    return {
        "select TaskId,TaskName,KeyField from QoActiveTasks a where " + L + "(ProcessName) = :p and " + L +
            "(transid)=:t and " + L + "(TaskName) in (" + marks + ") and " + L +
            "(Keyvalue) = :v and not exists(select taskid from QoActiveTaskStatus b where a.taskid=b.taskid "
            ")",
        values};
}

}  // namespace

// ---- version 2

void TQoPEGActions::GetNextTask_PEGV2(const std::string& TaskName, const std::string& ProcessName,
                                      const std::string& TransId) {
    // Finds the acted-on task among the definitions, waits if its group still has an open task,
    // then goes to the row where the group's work ended and hands the rows after it to
    // EVALProcessSet. An unknown process or task is only traced.
    Trace("GetNextTask_PEGV2 starts...");
    auto defs = NewXDS();
    // The set is gone over more than once, as each Seek returns to the first row.
    defs->setbuffered(true);
    pegimpl::Bind(*defs, qopegsql::ProcessSetSQL(Lower()), {{LowerCase(ProcessName)}});
    defs->open();
    if (defs->isempty()) {
        Trace("CheckQoProcessDef_PEGV2/Process not found for this transaction.");
    } else if (!Seek(*defs, "TaskName", TaskName)) {
        Trace("CheckQoProcessDef_PEGV2/Task not found for this transaction.");
    } else {
        std::string group;
        // Fills group as well as answering. While another task of the group is open nothing is
        // written; the action that closes the last one gets past this point.
        if (IsSameGroupedIndexTaskExistsAndActive(ProcessName, TaskName, TransId, group)) {
            Trace(
                "GetNextTask_PEGV2/ Parallel taks found and the task is active. So skipping the GetNextTask "
                "process now.");
            return;
        }
        // If GetMaxIndexNo answers "5", the first row with index 5 becomes the prior task, even
        // when the acted-on task has another index of the group, and the walk starts on the row
        // after it.
        if (Seek(*defs, "IndexNo", GetMaxIndexNo(ProcessName, group))) {
            const std::string priorTask = Col(*defs, "TaskName"), priorIndex = Col(*defs, "IndexNo");
            sQoSubTasks_ParentTask = Col(*defs, "parenttaskname");
            bCurTaskIsSubTask = !Trim(sQoSubTasks_ParentTask).empty();
            defs->next();
            if (defs->eof()) {
                // The acted-on group was the last one. Only an approval makes the record final
                // here; after any other action the flag is left as it was.
                if (SameText(servicename, "QoApprove")) bIsFinalApproval = true;
            } else {
                Trace("GetNextTask_PEGV2/Calling EVALProcessSet...");
                // Called while sGlobKeyValue is still that of the acted-on task; the walk sets it
                // anew for each task row.
                GetTaskParams(ProcessName, TaskName, sGlobKeyValue, TransId);
                EVALProcessSet(defs.get(), priorIndex, priorTask);
            }
        }
    }
    Trace("GetNextTask_PEGV2 ends.");
}

// Walks from the current row to the end or to the first stop. Rows whose TaskType is a script
// command change the script state, and the others are tasks to be opened or recorded as skipped.
// Nothing is returned: the outcome is the written tasks and bIsFinalApproval.
void TQoPEGActions::EVALProcessSet(TXDS* Rows, const std::string& PriorIndex, const std::string& PriorTask) {
    Trace("EVALProcessSet starts...");
    bool initiated = false, failed = false;
    TSorvoEVAL* parser = dbCall ? dbCall->Parser.get() : nullptr;
    if (!parser) {
        Trace("EVALProcessSet/dbcall / parser is not assigned.");
    } else {
        try {
            if (Rows && !Rows->isempty()) {
                Trace("EVALProcessSet/ Current Record No : " + std::to_string(pegimpl::RowNumber(*Rows)));
                pegimpl::ScriptState script;
                bool firstRow = true;
                for (; !Rows->eof() && !script.stop; Rows->next()) {
                    TXDS& r = *Rows;
                    const std::string command = LowerCase(Col(r, "TaskType"));
                    // A walk that starts on an else or else if comes out of a branch already
                    // taken. Marking the condition as matched keeps the other branch from being
                    // run too.
                    if (firstRow && (command == "else" || command == "else if")) script.matched = true;
                    firstRow = false;
                    const std::string condition = Col(r, "Applicability");
                    const std::string grouping = LowerCase(Col(r, "groupwithprior"));
                    // Until a task has been opened, a row without a TaskType that begins a group
                    // ("f") switches execution on again.
                    if (!initiated && Trim(command).empty() && grouping == "f") script.exec = true;
                    Trace("Command : " + command + ".  Condition : " + condition +
                          ".  Grouping : " + grouping);
                    // Only the evaluated value counts, not the evaluator's success flag.
                    if (script.Command(command, [&] {
                            // The condition is passed as a callable, so it is evaluated only if
                            // Command asks for it and not for every row.
                            parser->Evaluate(condition);
                            return IsFormulaTrue(parser->Value());
                        }))
                        continue;
                    // After the first opened task only rows marked "t" or left blank are still
                    // taken. With groupings f, t, t, f the first three are opened together and the
                    // fourth ends the walk.
                    if (initiated && !grouping.empty() && grouping != "t") {
                        script.stop = true;  // the next group waits until this one is done
                        continue;
                    }
                    // Kept until the next "f" row, so the tasks of one group share it: with "f" at
                    // index 4 and "t" at index 5, both are opened with prior group index 4.
                    if (grouping == "f") sQoGroupWithPriorIndex = Col(r, "IndexNo");
                    const std::string taskName = Col(r, "TaskName");
                    if (Trim(taskName).empty()) continue;
                    const std::string processName = Col(r, "ProcessName"), keyField = Col(r, "KeyField");
                    // Each row may name its own key field, so the key value is read again before
                    // the row is opened or skipped, and it keeps the last value after the walk.
                    sGlobKeyValue = GetValue(keyField, 1, false);
                    Trace("EVALProcessSet/ProcessName : " + processName + ". TaskName : " + taskName);
                    // Tasks of a branch not taken are recorded as skipped, with no task id as none
                    // was opened. They don't count as initiated, so an approval followed only by
                    // such tasks is final.
                    if (!script.exec) {
                        Trace("EVALProcessSet/ Skipping PEG init for this transaction.");
                        Trace("GetNextTask : Initiating task UpdateSkippedTask - Taskid ");
                        UpdateSkippedTask("", taskName, keyField);
                        continue;
                    }
                    sQoTaskPriorIndex = PriorIndex;
                    sQoTaskPriorTask = PriorTask;
                    // When the acted-on task was a sub-task, a row without a parent lies beyond
                    // its chain. That row is not opened now: the parent goes first, and its own
                    // completion leads on from there.
                    if (bCurTaskIsSubTask && Trim(Col(r, "ParentTaskName")).empty()) {
                        // The sub-task chain is complete: its parent task is opened again.
                        Trace("EVALProcessSet/ Getting parent tasks XDS.");
                        bIsParentTask = true;
                        {
                            // The flag holds only while the parent is written. The guard clears it
                            // even if that raises, so no later task is written as a parent.
                            ScopeExit done([this] { bIsParentTask = false; });
                            auto parent =
                                GetParentTaskXDSOfSubTask(processName, sQoSubTasks_ParentTask, sGlobKeyValue);
                            AddRecToQoActiveTasks(parent.get());
                        }
                        script.stop = true;
                    } else {
                        AddRecToQoActiveTasks(Rows);
                    }
                    // Set for a re-opened parent as well, so the end of a sub-task chain does not
                    // count as the final approval.
                    initiated = true;
                }
            }
            Trace("EVALProcessSet ends.");
        } catch (const EExpressionError&) {
            throw;  // a condition the formula language cannot read fails the action, which reports it
        } catch (const std::exception& e) {
            // Other errors are traced and end the walk without failing the action. The mark keeps
            // a walk that broke off from being taken for one that found no task.
            failed = true;
            Trace(std::string("Error in EVALProcessSet ") + e.what());
        }
    }
    // With one task opened the flag stays as it was; with no task opened and no error, an approval
    // closes the process.
    if (SameText(servicename, "QoApprove") && !initiated && !failed) bIsFinalApproval = true;
}

// ---- version 1

std::unique_ptr<TXDS> TQoPEGActions::GetNextTask(const std::string& TaskName, const std::string& ProcessName,
                                                 const std::string& Transid) {
    // Callers get one of three answers: a dataset on the next task's definition, an empty dataset
    // when nothing follows, or null when there is nothing to open from here, because the step
    // waits, the walk met a task twice, or version 2 has written its tasks itself.
    Trace("GetNextTask starts...");
    if (bIsPEGV2) {
        GetNextTask_PEGV2(TaskName, ProcessName, Transid);
        return nullptr;
    }
    // An empty name with "0" means "not yet set"; the first pass of the loop fills both in.
    sQoTaskPriorTask.clear();
    sQoTaskPriorIndex = "0";
    const std::string select =
        "select * from QoProcessDef where " + Lower() + "(ProcessName)=:p and " + Lower() + "(active)='t'";
    const std::string order = " order by IndexNo,SubIndexNo asc";
    const std::vector<TDefinitionRow> defs =
        DefinitionRows(*OpenBound(select + order, {{LowerCase(ProcessName)}}));
    // The walk's current restriction: the rows of one task name, of a step and sub-step, or of a step.
    std::vector<const TDefinitionRow*> shown;
    std::string condition;
    std::vector<pegimpl::Bound> values{{LowerCase(ProcessName)}};
    // Holds each restriction twice, as rows in shown and as SQL with its values. The filter and
    // the condition must select the same rows, because the walk decides on the first and result()
    // opens the second.
    const auto restrict = [&](const std::string& where, std::vector<pegimpl::Bound> bound,
                              const std::function<bool(const TDefinitionRow&)>& keep) {
        shown.clear();
        for (const TDefinitionRow& d : defs)
            if (keep(d)) shown.push_back(&d);
        condition = where;
        // Cuts the values back to the process name, so that those of the previous restriction
        // don't pile up.
        values.resize(1);
        values.insert(values.end(), bound.begin(), bound.end());
    };
    const auto byName = [&](const std::string& name) {
        restrict(" and " + Lower() + "(TaskName)=:n", {{LowerCase(name)}},
                 [&](const TDefinitionRow& definition) { return SameText(definition.taskName, name); });
    };
    // The result: the definition rows of the restriction (none when nothing follows), on the first.
    const auto result = [&](bool found) {
        if (!found) Trace("GetNextTask : Next task not found.");
        if (found) return OpenBound(select + condition + order, values);
        // "1=0" gives a dataset with the usual columns and no row, so the caller can test for the
        // end without a null check.
        return OpenBound(select + " and 1=0" + order, {{LowerCase(ProcessName)}});
    };
    // A missing parser raises here, whereas EVALProcessSet only traces it. It matters only for
    // definitions that have an expression.
    const auto evaluate = [this](const std::string& expression) {
        TSorvoEVAL* parser = dbCall ? dbCall->Parser.get() : nullptr;
        if (!parser) throw Exception("Dbcall Parser is not assigned.");
        parser->Evaluate(expression);
        return parser->Value();
    };
    bool firstPass = true;
    std::string taskName = TaskName;
    // The tasks the walk went on from: a skipped task met again would make it run without end.
    std::set<std::string> met{LowerCase(TaskName)};
    if (defs.empty()) return result(false);
    for (;;) {
        // Back to the task the walk stands on: the acted-on task at first, later the one just
        // skipped.
        byName(taskName);
        const TDefinitionRow* left = shown.empty() ? nullptr : shown.front();
        // Set on the first pass only, so the prior task stays the acted-on one however many tasks
        // are skipped after it.
        if (left && sQoTaskPriorTask.empty() && sQoTaskPriorIndex == "0") {
            sQoTaskPriorTask = left->taskName;
            sQoTaskPriorIndex = left->indexText;
        }
        const int step = left ? left->indexNo : 0;
        bool found = false;
        // The expression goes before the step order. If it yields "Audit", the walk jumps to that
        // task whatever its step; an empty result falls back to the order by index.
        if (left && !left->nextTask.empty()) {
            Trace("GetNextTask/ Evaluating next task expression : " + left->nextTask);
            const std::string name = evaluate(left->nextTask);
            if (!name.empty()) {
                byName(name);
                // Only active definitions of this process are known here, so a switched-off task
                // raises as well.
                if (shown.empty()) throw Exception("Task " + name + " not found.");
                found = true;
                // The jump leaves the step for good, so its other open tasks are closed as
                // skipped; otherwise they would stay open.
                SkipAndUpdateAllOtherTasksWithSameIndex(ProcessName, taskName, Transid, step);
            }
        }
        if (!found) {
            Trace("GetNextTask/ Checking for SameIndex and it's status.");
            // Not asked after a jump by expression. Null tells the caller to wait: the action on
            // the step's last open task will go on from here.
            if (IsSameIndexTaskExistsAndActive(ProcessName, taskName, Transid, step)) {
                Trace("GetNextTask/ Same IndexNo(" + std::to_string(step) +
                      ") found and the task is active. So skipping the GetNextTask process now.");
                return nullptr;
            }
            Trace("GetNextTask/ Finding next task using indexno.");
            Trace("GetNextTask/ reading subindexno.");
            // On the first pass the sub-step last opened for the record counts, as read from the
            // active tasks. After a skip it is the skipped task's own, since that task need not
            // have been opened.
            const int sub = firstPass ? GetLastSubIndexNo(ProcessName, step) : left ? left->subIndexNo : 1;
            Trace("GetNextTask/ Finding next task using indexno." + std::to_string(step));
            Trace("GetNextTask/ Finding next task using subindexno." + std::to_string(sub));
            // From step 2, sub-step 1, the walk looks for step 2, sub-step 2, and only without
            // such a row for step 3.
            restrict(" and IndexNo=:i and SubIndexNo=:s",
                     {{std::to_string(step), "n"}, {std::to_string(sub + 1), "n"}},
                     [&](const TDefinitionRow& definition) {
                         return definition.indexNo == step && definition.subIndexNo == sub + 1;
                     });
            // Any sub-step of the next step will do, and the lowest comes first. Just step + 1 is
            // tried, so with steps 2 and 4 defined and no 3 the walk ends at 2.
            if (shown.empty())
                restrict(" and IndexNo=:i", {{std::to_string(step + 1), "n"}},
                         [&](const TDefinitionRow& definition) { return definition.indexNo == step + 1; });
            found = !shown.empty();
        }
        if (!found) return result(false);
        const TDefinitionRow& next = *shown.front();
        bool applies = true;
        // A task without an applicability expression applies, and no parser is needed for it.
        if (!next.applicability.empty()) {
            Trace("GetNextTask/ Evaluating  Applicability expression " + next.applicability);
            applies = IsFormulaTrue(evaluate(next.applicability));
        }
        // The definitions were read in the same order as result() uses, so the dataset's first row
        // is the task tested here.
        if (applies) return result(true);
        // The task does not apply: it is recorded as skipped and the walk goes on from it.
        taskName = next.taskName;
        // If B is skipped and its expression leads back to the acted-on task A, and A does not
        // apply either, the insert fails, as A was in the set from the start.
        if (!met.insert(LowerCase(taskName)).second) {
            Trace("GetNextTask/ Task " + taskName + " is met a second time in this walk; the walk ends.");
            return nullptr;
        }
        try {
            const std::string taskId = GetCurrentTaskID(ProcessName, taskName, std::to_string(step),
                                                        next.transid, GetValue(next.keyField, 1, false));
            Trace("GetNextTask : Initiating task UpdateSkippedTask - Taskid " + taskId);
            UpdateSkippedTask(taskId, taskName, next.keyField);
        } catch (const std::exception& e) {
            // A skip that cannot be recorded is only traced; the walk goes on from the task all
            // the same.
            Trace(std::string("GetNextTask : Error in task UpdateSkippedTask  ") + e.what());
        }
        // From now on the sub-step is taken from the definition and not from GetLastSubIndexNo.
        firstPass = false;
    }
}

// Names the other active definitions with the same IndexNo in the same process and form, leaving
// out TaskName itself. Whether those tasks were ever opened for the record is for OpenStepTasks to
// find out.
std::vector<std::string> TQoPEGActions::GetSameIndexTaskNames(const std::string& ProcessName,
                                                              const std::string& TaskName,
                                                              const std::string& Transid, int IndexNo) {
    Trace("GetSameIndexTaskNames starts...");
    std::vector<std::string> names;
    try {
        const std::string L = Lower();
        auto q = OpenBound("select TaskName from QoProcessDef where " + L + "(transid)=:t and " + L +
                               "(ProcessName)=:p and " + L + "(Taskname)<>:n and " + L +
                               "(active)='t' and IndexNo = :i",
                           {{LowerCase(Transid)},
                            {LowerCase(ProcessName)},
                            {LowerCase(TaskName)},
                            {std::to_string(IndexNo), "n"}});
        for (; !q->eof(); q->next()) names.push_back(Col(*q, "TaskName"));
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetSameIndexTaskNames ") + e.what());
        // A list broken off by an error is dropped whole, so callers see either every name or
        // none.
        names.clear();
    }
    Trace("GetSameIndexTaskNames ends.");
    return names;
}

// Closes what is still open in the step for the record in sGlobKeyValue. An error is traced and
// not raised, and it ends the loop: tasks recorded before it stay recorded and the rest are not
// reached.
void TQoPEGActions::SkipAndUpdateAllOtherTasksWithSameIndex(const std::string& ProcessName,
                                                            const std::string& TaskName,
                                                            const std::string& Transid, int IndexNo) {
    Trace("SkipAndUpdateAllOtherTasksWithSameIndex starts...");
    try {
        const std::vector<std::string> names = GetSameIndexTaskNames(ProcessName, TaskName, Transid, IndexNo);
        if (!names.empty()) {
            const auto [sql, values] = OpenStepTasks(Lower(), ProcessName, Transid, names, sGlobKeyValue);
            auto q = OpenBound(sql, values);
            for (; !q->eof(); q->next())
                UpdateSkippedTask(Col(*q, "TaskId"), Col(*q, "TaskName"), Col(*q, "KeyField"));
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in SkipAndUpdateAllOtherTasksWithSameIndex ") + e.what());
    }
    Trace("SkipAndUpdateAllOtherTasksWithSameIndex ends.");
}

// True if at least one other task of the step is open for the current record, which makes
// GetNextTask wait. A look-up that fails answers false, so the walk then goes on as if the step
// were done.
bool TQoPEGActions::IsSameIndexTaskExistsAndActive(const std::string& ProcessName,
                                                   const std::string& TaskName, const std::string& Transid,
                                                   int IndexNo) {
    Trace("IsSameIndexTaskExistsAndActive starts...");
    bool result = false;
    try {
        const std::vector<std::string> names = GetSameIndexTaskNames(ProcessName, TaskName, Transid, IndexNo);
        // A task alone in its step has no names to ask for, and the answer stays false without a
        // second statement.
        if (!names.empty()) {
            const auto [sql, values] = OpenStepTasks(Lower(), ProcessName, Transid, names, sGlobKeyValue);
            result = !OpenBound(sql, values)->isempty();
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in IsSameIndexTaskExistsAndActive ") + e.what());
        result = false;
    }
    Trace("IsSameIndexTaskExistsAndActive ends.");
    return result;
}

// Gives the sub-step of the record's most recently opened task in the step; at equal times the
// higher one counts. With sub-step 1 opened at 10:00 and sub-step 2 at 11:00 it is 2, and
// GetNextTask looks for 3.
int TQoPEGActions::GetLastSubIndexNo(const std::string& ProcessName, int IndexNo) {
    try {
        const std::string L = Lower();
        auto q = OpenBound(
            "select processname ,taskname ,keyvalue ,subindexno,eventdatetime from qoactivetasks "
            "a where " +
                L + "(ProcessName) = :p and " + L +
                "(Keyvalue) = :v and IndexNo=:i order by eventdatetime desc,subindexno desc",
            {{LowerCase(ProcessName)}, {LowerCase(sGlobKeyValue)}, {std::to_string(IndexNo), "n"}});
        if (!q->isempty()) return StrToIntDef(Col(*q, "subindexno"), 1);
    } catch (const std::exception&) {
    }
    // No such task and a failed statement both count as sub-step 1, so the search goes on at
    // sub-step 2.
    return 1;
}
