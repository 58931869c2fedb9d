// Task and sub-task look-ups of the task actions, the one event stamp of the object's rows, and the
// active-task rows: the definition writer, the re-issue writer and the assignee and value look-ups they use.
#include "services/uQoPEGActions.h"

#include <set>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Strings.h"
#include "transactions/uDbCall.h"
#include "transactions/uQoPEG.h"
#include "transactions/uQoPEG_Internal.h"
#include "transactions/uStoreData.h"

using namespace platform;
using pegimpl::Col;

namespace {

// Opens the statement on a new dataset of the object; null (traced "Error in <routine> ...") on failure.
template <typename NewXDS, typename TraceFn>
std::unique_ptr<TXDS> OpenOrNull(const NewXDS& make, const TraceFn& trace, const char* routine,
                                 const std::string& sql, const std::vector<pegimpl::Bound>& values) {
    // Null means the statement failed, while an opened dataset without rows means nothing was
    // found. Callers have to test for null before they ask whether it is empty.
    try {
        auto q = make();
        pegimpl::Bind(*q, sql, values);
        q->open();
        return q;
    } catch (const std::exception& e) {
        trace(std::string("Error in ") + routine + " " + e.what());
        return nullptr;
    }
}

}  // namespace

// Loads the task with all its columns, as the writers need them to copy a task. The cursor starts
// on the first row; a failed statement gives null, not an exception.
std::unique_ptr<TXDS> TQoPEGActions::GetTaskDataset(const std::string& TaskId, bool AssignedOnly) {
    Trace("GetTaskDataset starts...");
    auto q = OpenOrNull([this] { return NewXDS(); }, [this](const std::string& line) { Trace(line); },
                        "GetTaskDataset",
                        "Select * from QoActiveTasks where  TaskId = :sTaskId " +
                            std::string(AssignedOnly ? "and ((ToUser is Not Null) or (ToUser <> '')) " : ""),
                        {{LowerCase(TaskId)}});
    Trace("GetTaskDataset ends.");
    return q;
}

// Selects just five columns, so this dataset cannot be handed to the row writers, which read many
// more.
std::unique_ptr<TXDS> TQoPEGActions::GetTaskDetails(const std::string& TaskId) {
    Trace("GetTaskDetails starts...");
    auto q = OpenOrNull([this] { return NewXDS(); }, [this](const std::string& line) { Trace(line); },
                        "GetTaskDetails",
                        "select TaskType,IndexNo,SubIndexNo,PriorIndex,KeyField from QoActiveTasks where "
                        "Taskid = :id",
                        {{TaskId}});
    Trace("GetTaskDetails ends.");
    return q;
}

std::unique_ptr<TXDS> TQoPEGActions::GetParentTaskXDSOfSubTask(const std::string& ProcessName,
                                                               const std::string& ParentTask,
                                                               const std::string& KeyValue) {
    Trace("GetParentTaskXDSOfSubTask Starts...");
    // Holds the database's own name for the lower-case function. The columns go through it and the
    // bound values through LowerCase, so both sides compare without regard to letter case.
    const std::string L = Lower();
    auto q = OpenOrNull([this] { return NewXDS(); }, [this](const std::string& line) { Trace(line); },
                        "GetParentTaskXDSOfSubTask",
                        "select * from QoActiveTasks where " + L + "(ProcessName)=:p and " + L +
                            "(Taskname)=:n and " + L + "(Keyvalue)=:v order by IndexNo,SubIndexNo asc",
                        {{LowerCase(ProcessName)}, {LowerCase(ParentTask)}, {LowerCase(KeyValue)}});
    Trace("GetParentTaskXDSOfSubTask Ends.");
    return q;
}

// Returns the user of the earliest status row of the task. No status row and a failed query both
// give empty text.
std::string TQoPEGActions::GetParentTaskUser(const std::string& TaskId) {
    Trace("GetParentTaskUser Starts...");
    std::string result;
    // Rows of one action share their stamp: the index and task id keep the order fixed.
    auto q = OpenOrNull([this] { return NewXDS(); }, [this](const std::string& line) { Trace(line); },
                        "GetParentTaskUser",
                        "select username from qoactivetaskstatus where taskid = :id order by eventdatetime "
                        "asc, indexno asc, taskid asc",
                        {{TaskId}});
    if (q && !q->isempty()) result = pegimpl::Col(*q, "username");
    Trace("GetParentTaskUser Ends.");
    return result;
}

// The stamp is made at the first request and then kept, so all rows written by one action carry
// the same time. With a clock set it comes from the session time, otherwise from the general time
// stamp. It changes only after sPEGTask_EventDateTime has been emptied.
std::string TQoPEGActions::GetPEGEventDateTime() {
    if (sPEGTask_EventDateTime.empty()) {
        const TGeneralFunctions& g = G();
        sPEGTask_EventDateTime = g.Clock ? EventStampOf(g.SessionNow()) : g.GetDateTimeStampString();
    }
    return sPEGTask_EventDateTime;
}

// ---- active-task rows and assignment

namespace {

// The key of a task row within one writer's call: process and task name.
std::string TaskKey(TXDS& rows) {
    return Col(rows, "ProcessName") + Col(rows, "TaskName");
}

}  // namespace

// Appends the owner columns shared by the definition writers. With flag 1 the owner is an actor
// whose filter is resolved and stored too; with any other flag the owner is stored as it stands.
void TQoPEGActions::OwnerColumns(TXDS& r, const std::string& processName, const std::string& taskName,
                                 std::vector<pegimpl::Column>& row) {
    std::string owner = Col(r, "ProcessOwner");
    const std::string ownerFlag = Col(r, "processownerflg");
    if (ownerFlag == "1") {
        // "none" stands for an actor named after the task itself: process Leave and task Check
        // give LeaveCheck.
        if (SameText(owner, "none")) owner = processName + taskName;
        row.push_back({"POwnerFilter", GetActorFilter(owner)});
    }
    row.push_back({"ProcessOwner", owner});
    row.push_back({"processownerflg", ownerFlag, "n"});
}

// Writes one task for each distinct process and task name from the cursor to the end of the
// dataset. For version-2 processes it hands over at once to the other writer, which takes only the
// current row.
void TQoPEGActions::AddRecToQoActiveTasks(TXDS* NextTasks) {
    Trace("AddRecToQoActiveTasks starts...");
    if (bIsPEGV2) {
        AddRecToQoActiveTasks_PEGV2(NextTasks);
        return;
    }
    if (!NextTasks) {
        Trace("AddRecToQoActiveTasks/ NextTask not found.");
        return;
    }
    const bool isReturn = LowerCase(servicename) == "qoreturn";
    std::set<std::string> done;
    auto q = NewXDS();
    for (; !NextTasks->eof(); NextTasks->next()) {
        TXDS& r = *NextTasks;
        // Several definition rows may carry the same task; the first one wins. The skip still
        // moves on, because the step to the next row is part of the loop head.
        if (!done.insert(TaskKey(r)).second) continue;
        std::vector<pegimpl::Column> row;
        const auto put = [&row](const char* name, const std::string& value, const char* type = "c") {
            row.push_back({name, value, type});
        };
        const auto copy = [&](const char* name) { put(name, Col(r, name)); };
        const std::string taskId = NewId(), processName = Col(r, "ProcessName"),
                          taskName = Col(r, "TaskName"), taskType = Col(r, "TaskType");
        const bool make = SameText(taskType, "make");
        pegimpl::TaskHeadColumns(r, GetPEGEventDateTime(), taskId, row);
        OwnerColumns(r, processName, taskName, row);
        if (isReturn) {
            // Must be set before the Initiator column is filled near the end of the row, so that a
            // returned task keeps the person who started the process.
            sQoTaskInitiator = Col(r, "Initiator");
            put("ToUser", sQoReturnToUserName);
            put("Grouped", "T");
            if (make) put("RecordId", Col(r, "RecordId"), "n");
            for (const char* c :
                 {"approvalcomments", "rejectcomments", "returncomments", "escalation", "reminder"})
                copy(c);
        } else {
            // The mode decides which assignee columns are written: 1 the manager of the acting
            // user, 2 an actor with its filter, 3 a role with the values of the mapped fields, 4
            // the user named in a form field. With another mode only assigntoflg itself is stored.
            const std::string mode = Col(r, "assigntoflg");
            put("assigntoflg", mode);
            if (mode == "1") {
                put("ToUser", GetReportingManager(qoUserName));
            } else if (mode == "2") {
                std::string actor = Col(r, "AssignToActor");
                if (SameText(actor, "none")) actor = processName + taskName;
                put("AssignToActor", actor);
                put("ActorFilter", GetActorFilter(actor));
            } else if (mode == "3") {
                put("AssignToRole", Col(r, "AssignToRole"));
                put("MapFieldValue", MapFieldValues(Col(r, "MapField")));
            } else if (mode == "4") {
                // The form field holds the user name; the last argument makes GetValue look the
                // name up instead of evaluating it as an expression.
                put("ToUser", GetValue(Col(r, "formfieldname"), 1, false));
            }
            pegimpl::TaskCommentColumns(r, row);
            copy("escalation");
            copy("reminder");
        }
        for (const char* c : {"returnable", "allowsend", "allowsendflg", "sendtoactor", "initiator_approval",
                              "useridentificationfilter", "useridentificationfilter_of", "mapfield_group",
                              "Transid", "KeyField", "ExecOnApprove"})
            copy(c);
        // A returned task keeps the key of its earlier row. A new "make" task takes the key value
        // of the action, since its own form may have no record yet, and other tasks read the key
        // field from the loaded form.
        put("KeyValue", isReturn ? Col(r, "KeyValue")
                        : make   ? sGlobKeyValue
                                 : GetValue(Col(r, "KeyField"), 1, false));
        for (const char* c :
             {"DisplayIcon", "DisplayButtons", "approvereasons", "returnreasons", "rejectreasons"})
            copy(c);
        pegimpl::TaskDisplayTextColumns(
            r, [this](const std::string& text) { return FillDynamicParams(text); }, row);
        const std::string content = pegimpl::ContentLines(Col(r, "DIsplayContent"));
        put("FromUser", qoUserName);
        put("PriorIndex", sQoTaskPriorIndex, "n");
        put("PriorTaskName", sQoTaskPriorTask);
        put("PriorUserName", sQoTaskPriorUserName);
        put("Initiator", sQoTaskInitiator);
        pegimpl::InsertRow(*q, "QoActiveTasks", row);
        Trace("AddRecToQoActiveTasks DisplayData " + content);
        // The content is written by an update on TaskId, so it has to follow the insert. When the
        // filled text is blank, the values of the form's visible header fields take its place.
        std::string text = FillDynamicParams(content);
        if (Trim(text).empty()) text = getDisplayData();
        if (!text.empty()) WriteStream("DIsplayContent", "QoActiveTasks", "TaskId", taskId, text);
        sPEGNextTasks += (sPEGNextTasks.empty() ? "" : ",") + taskId;
    }
    Trace("AddRecToQoActiveTasks ends.");
}

// Re-issues an existing task to someone else. Nearly all columns are copied from the task row as
// already resolved, and only the assignee, task id, time stamp and group are decided anew. The
// caller's cursor position is the starting point and is left changed for modes 1 and 6.
void TQoPEGActions::AddRecToQoActiveTasks(TXDS* Tasks, const std::string& AssignMode,
                                          const std::string& ToUser) {
    Trace("AddRecToQoActiveTasks starts...");
    if (!Tasks) {
        Trace("AddRecToQoActiveTasks/ NextTask not found.");
        return;
    }
    // Matters for modes 1 and 6, which walk through all rows; the other modes end after the first
    // one.
    std::set<std::string> done;
    auto q = NewXDS();
    for (; !Tasks->eof(); Tasks->next()) {
        TXDS& r = *Tasks;
        if (!done.insert(TaskKey(r)).second) continue;
        std::vector<pegimpl::Column> row;
        const auto put = [&row](const char* name, const std::string& value, const char* type = "c") {
            row.push_back({name, value, type});
        };
        const auto copy = [&](const char* name, const char* type = "c") { put(name, Col(r, name), type); };
        const std::string taskId = NewId(), processName = Col(r, "ProcessName"),
                          taskName = Col(r, "TaskName"), taskType = Col(r, "TaskType"),
                          rowUser = Col(r, "ToUser");
        put("EventDateTime", GetPEGEventDateTime());
        put("TaskId", taskId);
        for (const char* c : {"ProcessName", "TaskName", "TaskType", "TaskDescription"}) copy(c);
        copy("IndexNo", "n");
        copy("SubIndexNo", "n");
        for (const char* c : {"ProcessOwner", "POwnerFilter"}) copy(c);
        copy("processownerflg", "n");
        // Goes by the user who held the task, not by the one acting now: for mode 1 that user's
        // manager, for mode 6 the manager one level further up. If none is found, ToUser is stored
        // empty and Grouped is left out.
        if (AssignMode == "1" || AssignMode == "6") {
            const std::string manager =
                AssignMode == "1" ? GetReportingManager(rowUser) : GetSkipLevelRM(rowUser);
            put("assigntoflg", AssignMode);
            put("ToUser", manager);
            if (!manager.empty()) put("Grouped", "T");
        } else if (AssignMode == "2") {
            // In this mode ToUser carries an actor name rather than a user, and "none" again means
            // the actor named after process and task.
            const std::string actor = SameText(ToUser, "none") ? processName + taskName : ToUser;
            put("assigntoflg", "2");
            put("AssignToActor", actor);
            put("ActorFilter", GetActorFilter(actor));
        } else if (AssignMode == "3") {
            put("assigntoflg", "1");
            put("ToUser", "");
        } else if (!ToUser.empty()) {
            // Reached for modes without a branch of their own, such as the empty mode of a
            // transfer. With an empty ToUser as well, no assignee column is written.
            put("assigntoflg", "9");
            put("ToUser", ToUser);
            put("Grouped", "T");
        }
        if (sQoGroupWithPriorIndex.empty()) sQoGroupWithPriorIndex = Col(r, "IndexNo");
        put("groupwithpriorindex", sQoGroupWithPriorIndex);
        // These values were worked out when the task was first written. Copying them, KeyValue and
        // MapFieldValue included, keeps the new task on the same record even if the form has
        // changed since.
        for (const char* c : {"MapFieldValue",
                              "approvalcomments",
                              "rejectcomments",
                              "returncomments",
                              "escalation",
                              "reminder",
                              "usebusinessdatelogic",
                              "returnable",
                              "allowsend",
                              "allowsendflg",
                              "sendtoactor",
                              "initiator_approval",
                              "isoptional",
                              "autoapprove",
                              "useridentificationfilter",
                              "useridentificationfilter_of",
                              "mapfield_group",
                              "Transid",
                              "KeyField",
                              "ExecOnApprove",
                              "KeyValue",
                              "DisplayIcon",
                              "DisplayButtons",
                              "approvereasons",
                              "returnreasons",
                              "rejectreasons",
                              "defapptext",
                              "defrettext",
                              "defregtext",
                              "PriorTaskName",
                              "PriorUserName",
                              "Initiator",
                              "initonbehalf"})
            copy(c);
        if (SameText(taskType, "make")) copy("RecordId", "n");
        // The titles pass through the parameter filling once more, so a placeholder still left in
        // the stored title is resolved against the current form.
        put("DisplayTitle", FillDynamicParams(Col(r, "DisplayTitle")));
        put("DIsplaySubTitle", FillDynamicParams(Col(r, "DIsplaySubTitle")));
        put("FromUser", Col(r, "fromuser"));
        copy("PriorIndex", "n");
        pegimpl::InsertRow(*q, "QoActiveTasks", row);
        std::string content = pegimpl::ContentLines(Col(r, "DIsplayContent"));
        Trace("AddRecToQoActiveTasks DisplayData " + content);
        // A task without stored content gets the values of the visible header fields. These need a
        // bound controller and form definition, otherwise the text stays empty and is not written.
        if (Trim(content).empty()) content = getDisplayData();
        if (!content.empty()) WriteStream("DIsplayContent", "QoActiveTasks", "TaskId", taskId, content);
        const std::string mcontent = pegimpl::ContentLines(Col(r, "displaymcontent"));
        Trace("AddRecToQoActiveTasks DisplayData " + mcontent);
        const std::string mtext = FillDynamicParams(mcontent);
        if (!mtext.empty()) WriteStream("displaymcontent", "QoActiveTasks", "TaskId", taskId, mtext);
        sPEGNextTasks += (sPEGNextTasks.empty() ? "" : ",") + taskId;
        // Only a send to a named user or actor publishes here; forwards outside a send write their
        // rows without a message.
        if (bQoSend && !ToUser.empty()) {
            bIsTaskNotification = true;
            PublishMessageToRMQ(taskId, Col(r, "Transid"), processName, taskName, Col(r, "KeyField"),
                                Col(r, "KeyValue"), false, false, true, false);
        }
        // Modes 1 and 6 depend on the user of each row and therefore go on. For the others the
        // target comes from the arguments, so one copy is enough and further rows would repeat it.
        if (AssignMode != "1" && AssignMode != "6") break;
    }
    // Reset after the loop rather than after each message, because the flag may stay on while
    // several copies are announced.
    bIsTaskNotification = false;
    Trace("AddRecToQoActiveTasks ends.");
}

// Turns a comma list of field names into the list of their current values: "dept, region" with the
// values HR and North gives "HR,North".
std::string TQoPEGActions::MapFieldValues(const std::string& MapField) {
    Trace("AddRecToQoActiveTasks/MapField " + MapField);
    std::string values;
    for (int i = 1;; ++i) {
        // Items are counted from 1, and the first blank one ends the loop, so names after a double
        // comma are not read.
        const std::string item = Trim(G().GetNthString(MapField, i, ","));
        if (item.empty()) break;
        // The comma depends on the position and not on the text so far, so an empty value keeps
        // its place: HR followed by nothing gives "HR,".
        values += Concat(i == 1 ? "" : ",", GetValue(item, 1, false));
    }
    Trace("AddRecToQoActiveTasks/MapFieldValue " + values);
    return values;
}

// Resolves an actor name to its filter text. The shared routine finds the actor's definition and
// calls back for each form value it needs; without a bound controller those values are empty.
std::string TQoPEGActions::GetActorFilter(const std::string& ActorName) {
    Trace("GetActorFilter starts...");
    TStoreData* sd = dbCall ? dbCall->StoreData.get() : nullptr;
    TSorvoEVAL* parser = dbCall ? dbCall->Parser.get() : nullptr;
    const std::string result = pegimpl::ActorFilterOf(
        *NewXDS(), ActorName,
        [&](const std::string& ref, const std::string& form, const std::string& field) {
            std::string value;
            // A reference to the form now loaded is answered from the parser first and then from
            // row 1 of the record store. Another form, or an empty answer, falls back to a parser
            // variable under the full reference.
            if (sd && SameText(form, sd->TransType())) {
                if (parser) value = parser->GetVarValue(field);
                if (value.empty()) value = sd->GetFieldValue(field, 1);
            }
            if (value.empty() && parser) value = parser->GetVarValue(ref);
            return value;
        },
        [this](const std::string& line) { Trace(line); });
    Trace("GetActorFilter result : " + result);
    Trace("GetActorFilter ends.");
    return result;
}

// Common body of the two manager look-ups. The routine name serves only the trace lines, and a
// user without a manager gives empty text instead of an error.
std::string TQoPEGActions::ManagerOf(const std::string& routine, const std::string& UserName,
                                     bool skipLevel) {
    Trace(routine + " starts...");
    std::string result;
    if (!pegimpl::ReportingManagerOf(*NewXDS(), Lower(), UserName, skipLevel, result))
        Trace(routine + "/ reportingto not found for the user " + UserName);
    Trace(routine + " ends.");
    return result;
}

std::string TQoPEGActions::GetReportingManager(const std::string& UserName) {
    return ManagerOf("GetReportingManager", UserName, false);
}

std::string TQoPEGActions::GetSkipLevelRM(const std::string& UserName) {
    return ManagerOf("GetSkipLevelRM", UserName, true);
}

// Reads a form value by name or, with IsExpression, evaluates the text as a formula. Problems do
// not reach the caller: a missing controller or an exception is traced and the text found so far,
// usually empty, is returned. Callers therefore cannot tell an empty field from a failed read.
std::string TQoPEGActions::GetValue(const std::string& FieldName, int RowNo, bool IsExpression) {
    Trace("GetValue starts...");
    std::string result;
    if (!dbCall) {
        Trace("TQoPEGActions/dbcall is not assigned.");
        return result;
    }
    try {
        TSorvoEVAL* parser = dbCall->Parser.get();
        if (IsExpression) {
            if (parser) {
                // The parser keeps the outcome of the evaluation, so it is fetched in a second
                // step. An expression has no second source: without a parser the result is empty.
                parser->Evaluate(FieldName);
                result = parser->Value();
            }
        } else {
            if (parser) {
                result = parser->GetVarValue(FieldName);
                Trace("Result from parser " + result);
            }
            // The parser goes first because it can hold newer values or names that are not form
            // fields. An empty variable counts as not found, and the record store is then asked
            // for the given row.
            if (result.empty()) {
                if (TStoreData* sd = dbCall->StoreData.get()) {
                    Trace("Result from SD recid " + pegimpl::IdText(sd->LastSavedRecordId));
                    Trace("Result from SD TransType " + sd->TransType());
                    Trace("Result from SD iRowNo " + std::to_string(RowNo));
                    Trace("Result from SD " + result);
                    result = sd->GetFieldValue(FieldName, RowNo);
                    Trace("Result from SD " + result);
                } else {
                    Trace("DBCall not assigned");
                }
            }
        }
    } catch (const std::exception& e) {
        Trace(std::string("TQoPEGActions/Error in GetValue ") + e.what());
    }
    Trace("GetValue ends.");
    return result;
}

// Builds a short text from the loaded form, used when a task has no content of its own: the values
// of the visible fields of the first frame, joined by commas. Returns empty text if the
// controller, its record store or the form definition is missing.
std::string TQoPEGActions::getDisplayData() {
    Trace("getDisplayData starts...");
    if (!dbCall || !dbCall->StoreData || !Sdef) {
        Trace("getDisplayData/dbcall or storedata or sdef object is not assigned.");
        return {};
    }
    std::string out;
    bool first = true;
    for (const auto& f : Sdef->flds) {
        // Ends the walk at the first field beyond frame 1, which relies on the definition listing
        // the first frame's fields ahead of the others.
        if (f->FrameNo > 1) break;
        if (f->hidden) continue;
        // The separator follows the flag and not the length of the text, because the first value
        // may be empty: an empty number and a city Rome give ",Rome".
        out += Concat(first ? "" : ",", dbCall->StoreData->GetFieldValue(f->FieldName, 1));
        first = false;
    }
    Trace("getDisplayData/Result " + out);
    Trace("getDisplayData ends.");
    return out;
}

// Stores a long text in a row that already exists, found by its key column. An exception is traced
// and goes no further, so the task row written before stays valid without its text and the action
// continues.
void TQoPEGActions::WriteStream(const std::string& FieldName, const std::string& TableName,
                                const std::string& KeyColumn, const std::string& KeyValue,
                                const std::string& Text) {
    try {
        Trace("UPDATE " + TableName + " SET " + FieldName + " = :MemoParam WHERE " + KeyColumn + " = :k");
        pegimpl::UpdateMemo(*NewXDS(), FieldName, TableName, KeyColumn, KeyValue, Text);
    } catch (const std::exception& e) {
        Trace(std::string("Error in WriteStream ") + e.what());
    }
}
