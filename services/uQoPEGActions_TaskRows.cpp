// Task and status rows of version-2 processes: the writer of a next task from its definition row (its
// assignee by every assignment kind, display texts, notification and automatic or orphan approval) or of a
// returned or re-opened parent task from its earlier row, and the status row that closes a task row.
#include "services/uQoPEGActions.h"

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "transactions/uDbCall.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Col;

// Writes one task from the row the cursor stands on and does not move the cursor, so a caller with
// several rows has to step through them. The order matters: the row is inserted first, then its
// long texts are written into it, then the notification goes out, and last an automatic approval
// may act on it.
void TQoPEGActions::AddRecToQoActiveTasks_PEGV2(TXDS* NextTasks) {
    Trace("AddRecToQoActiveTasks_PEGV2 starts...");
    if (!NextTasks) {
        Trace("AddRecToQoActiveTasks/ NextTask not found.");
        return;
    }
    TXDS& r = *NextTasks;
    std::vector<pegimpl::Column> row;
    const auto put = [&row](const char* name, const std::string& value, const char* type = "c") {
        row.push_back({name, value, type});
    };
    const auto copy = [&](const char* name) { put(name, Col(r, name)); };
    const std::string taskId = NewId(), processName = Col(r, "ProcessName"), taskName = Col(r, "TaskName"),
                      taskType = Col(r, "TaskType"), indexNo = Col(r, "IndexNo");
    pegimpl::TaskHeadColumns(r, GetPEGEventDateTime(), taskId, row);
    const bool make = SameText(taskType, "make");
    const std::string onBehalf = GetValue("QoInitOnBehalf", 1, false);
    OwnerColumns(r, processName, taskName, row);
    // Two sources share this writer. A return or a re-opened parent copies user, key and comment
    // settings from an earlier task row; otherwise the row is a definition and the assignee and
    // key are worked out now.
    const bool copied = LowerCase(servicename) == "qoreturn" || bIsParentTask;
    if (copied) {
        // The initiator is taken over from the earlier row, because the Initiator column further
        // down is filled from this field.
        sQoTaskInitiator = Col(r, "Initiator");
        // A re-opened parent goes to the user of its first status row, a return to the user chosen
        // for the return.
        put("ToUser", bIsParentTask ? GetParentTaskUser(Col(r, "taskid")) : sQoReturnToUserName);
        put("Grouped", "T");
        if (make) put("RecordId", Col(r, "RecordId"), "n");
        for (const char* c : {"approvalcomments", "rejectcomments", "returncomments", "groupwithpriorindex"})
            copy(c);
    } else {
        put("assigntoflg", Col(r, "assigntoflg"));
        // The shared assignment code gets its look-ups as callbacks, so it can ask for managers,
        // actors and form values without knowing this class. They capture this object and are
        // meant for use during the call below.
        pegimpl::AssignmentLookups l;
        l.user = qoUserName;
        l.onBehalf = onBehalf;
        l.initiator = sQoTaskInitiator;
        l.manager = [this](const std::string& user, bool skipLevel) {
            return skipLevel ? GetSkipLevelRM(user) : GetReportingManager(user);
        };
        l.actorFilter = [this](const std::string& actor) { return GetActorFilter(actor); };
        l.mapValues = [this](const std::string& mapField) { return MapFieldValues(mapField); };
        l.fieldValue = [this](const std::string& field) { return GetValue(field, 1, false); };
        l.variable = [this](const std::string& name) {
            // Without a bound controller or parser a variable simply reads as empty.
            TSorvoEVAL* parser = dbCall ? dbCall->Parser.get() : nullptr;
            return parser ? parser->GetVarValue(name) : std::string();
        };
        pegimpl::AssignmentColumns(r, processName, taskName, l, row);
        pegimpl::TaskCommentColumns(r, row);
        // The first task written fixes the group, and later ones reuse it: if tasks with index 3
        // and 4 are written in turn, both get groupwithpriorindex 3.
        if (sQoGroupWithPriorIndex.empty()) sQoGroupWithPriorIndex = indexNo;
        put("groupwithpriorindex", sQoGroupWithPriorIndex);
    }
    // The settings and display texts are the ones every writer takes (the core's included).
    pegimpl::TaskSettingColumns(r, row);
    const std::string transid = Col(r, "Transid"), keyField = Col(r, "KeyField");
    put("Transid", transid);
    put("KeyField", keyField);
    // A copied task keeps its key. A new "make" task uses the key value of the current action, and
    // any other task type reads the key field from the form.
    const std::string keyValue = copied ? Col(r, "KeyValue")
                                 : make ? sGlobKeyValue
                                        : GetValue(keyField, 1, false);
    put("KeyValue", keyValue);
    if (!copied && make) put("RecordId", GetRecID(processName, transid, keyValue), "n");
    pegimpl::TaskDisplayTextColumns(
        r, [this](const std::string& text) { return FillDynamicParams(text); }, row);
    put("FromUser", qoUserName);
    put("PriorIndex", sQoTaskPriorIndex, "n");
    put("PriorTaskName", sQoTaskPriorTask);
    put("PriorUserName", sQoTaskPriorUserName);
    put("Initiator", sQoTaskInitiator);
    put("initonbehalf", onBehalf);
    const std::string content = pegimpl::ContentLines(Col(r, "DIsplayContent")),
                      mcontent = pegimpl::ContentLines(Col(r, "displaymcontent"));
    pegimpl::InsertRow(*NewXDS(), "QoActiveTasks", row);
    // Collects the new task ids of the whole action as a comma list, without a leading comma.
    sPEGNextTasks += (sPEGNextTasks.empty() ? "" : ",") + taskId;
    Trace("AddRecToQoActiveTasks DisplayData " + content);
    // Parameters are filled in first, and if only blanks remain the values of the form's visible
    // header fields are shown instead. The second text, displaymcontent, has no such replacement
    // and is not written when empty. Both writes find the row by its new TaskId, so the insert
    // must come before them.
    std::string text = FillDynamicParams(content);
    if (Trim(text).empty()) text = getDisplayData();
    if (!text.empty()) WriteStream("DIsplayContent", "QoActiveTasks", "TaskId", taskId, text);
    Trace("AddRecToQoActiveTasks DisplayData " + mcontent);
    const std::string mtext = FillDynamicParams(mcontent);
    if (!mtext.empty()) WriteStream("displaymcontent", "QoActiveTasks", "TaskId", taskId, mtext);
    // Copied tasks are announced in any case, new ones only when the definition has a value in
    // tasknotification.
    if (copied || !Col(r, "tasknotification").empty()) {
        bIsTaskNotification = true;
        PublishMessageToRMQ(taskId, transid, processName, taskName, keyField, keyValue, false, false, true,
                            false);
    }
    if (!copied) {
        // Limited to new tasks of type "approve" whose autoapprove is t. The orphan check is the
        // second choice, so a task is not sent through both.
        bautoapproval = SameText(taskType, "approve") && SameText(Col(r, "autoapprove"), "t");
        if (bautoapproval)
            CallPEGApproveUsingTaskId(taskId);
        else if (SameText(Col(r, "orphan_autoapproval"), "t"))
            DoAutoApprovalForOrphanTasks(transid, taskId, processName, taskName, keyField, keyValue);
    }
    // Both flags are members that outlast this call, so they are cleared for the next task and the
    // next message.
    bautoapproval = false;
    bIsTaskNotification = false;
    Trace("AddRecToQoActiveTasks_PEGV2 ends.");
}

// Writes the row that records what happened to a task and, except for skipped tasks, passes the
// status on to the process record. The task columns come from the row at the cursor, while the
// user, status text and reason come from the current action. A null or empty dataset writes
// nothing.
void TQoPEGActions::AddRecToQoActiveTaskStatus(TXDS* Task, const std::string& Status) {
    if (!Task || Task->isempty()) return;
    TXDS& r = *Task;
    const std::string processName = Col(r, "ProcessName"), taskName = Col(r, "TaskName"),
                      taskType = Col(r, "TaskType"), keyValue = Col(r, "KeyValue"), taskId = Col(r, "TaskId"),
                      subIndex = Col(r, "SubIndexNo");
    // Transid is taken from TransType, so that field must be set before the call. A task row
    // without a sub-index is stored with sub-index 1.
    std::vector<pegimpl::Column> row{{"EventDateTime", GetPEGEventDateTime()},
                                     {"TaskId", taskId},
                                     {"Transid", TransType},
                                     {"KeyField", Col(r, "KeyField")},
                                     {"KeyValue", keyValue},
                                     {"TaskStatus", Status},
                                     {"Username", qoUserName},
                                     {"ProcessName", processName},
                                     {"TaskName", taskName},
                                     {"TaskType", taskType},
                                     {"IndexNo", Col(r, "IndexNo"), "n"},
                                     {"SubIndexNo", subIndex.empty() ? "1" : subIndex, "n"},
                                     {"PriorIndex", Col(r, "PriorIndex"), "n"},
                                     {"StatusText", sGlobStatusText},
                                     {"StatusReason", sGlobStatusReason}};
    // The column is named only during a send, so rows of other actions do not mention it in the
    // insert.
    if (bQoSend) row.push_back({"SendToComments", sQoSendToComments});
    pegimpl::InsertRow(*NewXDS(), "QoActiveTaskStatus", row);
    if (LowerCase(Status) != "skipped")
        AddRecToQoProcess(processName, taskName, taskType, taskId, TransType, keyValue, Status);
}
