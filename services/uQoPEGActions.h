#pragma once
// The task-action object of the process engine (`TQoPEGActions`): one object serves one operation on the
// tasks of a process. It saves the values entered on a task's form through the form data object and the
// form's transaction controller, records the task's events (status row, task data, process-table row,
// the form's status table, task parameters), answers the look-ups the actions share and collects the
// task notifications to push them at the end of an action.
//
// The process engine core reaches it only through IQoPEGActions and the factory that
// InstallQoPEGActions sets. Every value from a request or a record reaches the database as a bound
// parameter; table names built from definitions are checked to be identifiers first. Every row one object
// writes carries one event stamp (GetPEGEventDateTime).
//
// The units: uQoPEGActions.cpp (object, JSON texts), uQoPEGActions_SaveForm.cpp (the form save and its
// request XML), uQoPEGActions_Lookups.cpp (record and task look-ups, the save payload),
// uQoPEGActions_Events.cpp (task event rows), uQoPEGActions_Tasks.cpp (task and sub-task look-ups, the
// event stamp, active-task rows and their assignees), uQoPEGActions_Prior.cpp (prior tasks and return
// targets), uQoPEGActions_Groups.cpp (grouped parallel tasks), uQoPEGActions_Notify.cpp (queue messages),
// uQoPEGActions_Params.cpp (task parameters), uQoPEGActions_Hooks.cpp (the formula hooks of the task's
// form), uQoPEGActions_NextTasks.cpp (next-task resolution of both
// definition versions), uQoPEGActions_TaskRows.cpp (task and status rows of version-2 processes),
// uQoPEGActions_Approve.cpp (approve, check, reject, skip, withdraw), uQoPEGActions_ForwardReturn.cpp
// (forward and return), uQoPEGActions_Send.cpp (send, transfer, the escalation's forward),
// uQoPEGActions_Auto.cpp (bulk and the engine's automatic approvals).
//
// One object is used on its caller's thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Xml.h"
#include "transactions/uQoPEGActionsFactory.h"

class TDbCall;
class TStructDef;
class TKMVDataObj;
class TPublishToRMQ;
class TXDS;
class TGeneralFunctions;
class TDBManager;
class TQoProvider;
struct TFld;
namespace pegimpl {
struct Bound;
struct Column;
}  // namespace pegimpl

// Sets the process-wide task-action factory to make TQoPEGActions objects (main() and the service host).
void InstallQoPEGActions();

// ---- the object's text routines (no state)
namespace qopegactions {
// "&perc;", "&equalto;", "&gt;", "&lt;", "&amp;", "&apos;", "&quot;" replaced, in this order.
std::string DecodeSpecialChars(const std::string& text);
// The JSON text fragments of the save result by mode ("1" to "4"; other modes give "").
std::string FormatJSONFragment(const std::string& text, const std::string& mode);
// Every "}*$*{" and then every "}#$#{" replaced by ",".
std::string NormalizeJSONSeparators(const std::string& text);
// True when every character is an ASCII letter, a digit or "_" (also for empty text).
bool IsIdentifierText(const std::string& text);
// The text without the character at the 1-based position; unchanged outside the text.
std::string RemoveCharAt(const std::string& text, int position);
// The display form of an event stamp (see FormatEventStamp of the core); empty for a stamp whose parts
// are not all digits (an empty stamp included).
std::string FormatTimeStamp(const std::string& stamp, const TGeneralFunctions& g);
// One field override of a record copy: the field, its row (1 when not given) and the value (a value
// beginning with ":" names a parser variable).
struct TFieldOverride {
    std::string field;
    int row = 1;
    std::string value;
};
// The overrides of "field=row,value" items separated by "~", up to the first empty item; an item without
// "=" is passed over; a value keeps the text up to its first ",".
std::vector<TFieldOverride> FieldOverrides(const std::string& text);
}  // namespace qopegactions

class TQoPEGActions : public IQoPEGActions {
public:
    TQoPEGActions();
    ~TQoPEGActions() override;
    TQoPEGActions(const TQoPEGActions&) = delete;
    TQoPEGActions& operator=(const TQoPEGActions&) = delete;

    // ---- fields, in declaration order
    std::string servicename, tfile, spath, tcstr;
    platform::TJSONValue JsonObject = platform::TJSONValue::object(), JsonResult;
    platform::TXMLDocument XMLDoc;
    platform::TXMLNode xnode;
    bool trace = false;
    TDbCall* dbCall = nullptr;      // the form data object's controller; not owned
    TDbCall* WithDbCall = nullptr;  // not owned
    TFld* fld = nullptr;
    std::string dbTransid, oldpval, dep_fieldname;
    std::unique_ptr<TStructDef> Sdef;  // the action's form definition
    std::string currentdir, SessionId, ErrorMsg;
    platform::TXMLDocument StructXml;
    std::string qoUserName, qoPassword, seed, sGlobKeyValue, sGlobTaskId, sPEGNextTasks;
    bool bHasTstructData = false, bIsTaskSkipped = false, bIsPEGV2 = true, bCurTaskIsSubTask = false,
         bIsParentTask = false, bAddPublishRMQObjtoList = false, bIsAmendmentProcess = false, bQoSend = false,
         bIsTaskNotification = false;
    // Queue messages collected during an action; owned.
    std::vector<std::unique_ptr<TPublishToRMQ>> PublishMsgObjList;
    std::string sQoTaskPriorIndex = "0", sQoTaskPriorTask, sQoTaskPriorUserName, sQoTaskInitiator,
                sQoTaskToUser, sQoReturnToUserName, sQoSubTasks_ParentTask, sQoGroupWithPriorIndex,
                sPEGTask_EventDateTime, sQoSendToActor, sQoSendToComments, sQoRecordId, sQoBulkStatusReason,
                sQoBulkStatusText, sGlobStatusReason, sGlobStatusText;
    TDBManager* dbm = nullptr;                 // not owned
    TQoProvider* QoProvider = nullptr;         // not owned
    TKMVDataObj* KMVDataObj = nullptr;         // the shared one, or ownKMVDataObj_
    TKMVDataObj* Object_KMVDataObj = nullptr;  // not owned
    std::string TransType;
    bool bIsAmendment = false, bIsPEGAttached = false, bautoapproval = false, bIsFinalApproval = false,
         bIsPEGRemindEscalateV2 = false, bIsPEGApprovalOnSave = false;

    // ---- IQoPEGActions
    void SetQoProvider(TQoProvider* value) override { QoProvider = value; }
    void Setdbm(TDBManager* value) override { dbm = value; }
    void SetObject_KMVDataObj(TKMVDataObj* value) override { Object_KMVDataObj = value; }
    void SetTransType(const std::string& value) override { TransType = value; }
    void SetbIsAmendment(bool value) override { bIsAmendment = value; }
    void SetbIsPEGAttached(bool value) override { bIsPEGAttached = value; }
    void Setbautoapproval(bool value) override { bautoapproval = value; }
    void SetbIsPEGApprovalOnSave(bool value) override { bIsPEGApprovalOnSave = value; }
    void Init() override;
    // The engine's automatic steps (they trace their failures and never raise).
    void CallPEGApproveUsingTaskId(const std::string& pTaskId) override;
    void DoAutoApprovalForOrphanTasks(const std::string& pTransid, const std::string& pTaskId,
                                      const std::string& pProcessName, const std::string& pTaskName,
                                      const std::string& pKeyField, const std::string& pKeyValue) override;
    void DoAutoForwardForSameUser(const std::string& pTaskId) override;

    // ---- the decisions on a task (JSON request under "qoapprove", "qocheck", "qoreject")
    // The success text, or raises: plain text (approve, check) or {"status":"failed","msg":...} (reject).
    // The request's "username" must be the session's user holding the open task, unless bEngineAction.
    // Without an open transaction the action runs in its own, committed or rolled back at its end.
    std::string QoApprove(const platform::TJSONValue& Request);
    std::string QoCheck(const platform::TJSONValue& Request);
    std::string QoReject(const platform::TJSONValue& Request);
    // As QoApprove under "qoskip": no task data, no notification, its messages published at once.
    std::string QoSkip(const platform::TJSONValue& Request);
    // The forward to the task after this one in its step ("qoforward"), and the return ("qoreturn") to the
    // initiator ("returnto" "0" or empty), the prior user ("1") or the process owner (other values). Both
    // require "qopapp" and the session user's "password" besides the members of QoApprove, and answer an
    // object: the success object, the failure object of the first missing member, or
    // {"status":"failed","msg":...} for any later failure, which leaves nothing written. The holder,
    // transaction and notification rules of QoApprove hold.
    platform::TJSONValue QoForward(const platform::TJSONValue& Request);
    platform::TJSONValue QoReturn(const platform::TJSONValue& Request);
    // Closes every open task of the task's record with the request's status; only the session's user who
    // made the record may. The success text, "" for an unknown task, or raises.
    std::string QoWithdraw(const platform::TJSONValue& Request);
    // Saves the task's form ("qosend") and transfers the task to "sendtouser" (the holder only); the
    // transfer's text, or raises "Error in QoSend ...".
    std::string QoSend(const platform::TJSONValue& Request);
    // Closes the assigned task as "transferred" and opens a copy for each user of the comma list (up to
    // its first empty item).
    std::string TransferPEGTask(const std::string& Transid, const std::string& TaskId,
                                const std::string& Users, const std::string& SendToActor,
                                const std::string& Comments);
    // The escalation's re-issue: the task closed as "forwarded", copies by the flag's assignment mode.
    std::string ForwardPEGTask(const std::string& pTaskId, int pPEGActionFlagValue,
                               const std::string& pEscalateToActor);
    // Status rows (and process-table rows) of the record's open tasks.
    void WithDrawProcess(const std::string& Transid, const std::string& KeyValue, const std::string& Status);
    // Set by the engine's own approvals (automatic, orphan, same-user): they act without a holder check.
    bool bEngineAction = false;
    // Approves the request user's tasks of the "taskid" comma list (others passed over), each in its own
    // savepoint; answers {"status":"success","tasks":[{"taskid","status","msg"}...]} or raises.
    std::string DoBulkQoApprove(const platform::TJSONValue& Request);
    // The engine's request of an action on a task (the session's user; an empty "userdata").
    platform::TJSONValue PreparePEGQoPEGActionsRequestPayload(
        const std::string& RequestName, const std::string& Status, const std::string& Transid,
        const std::string& TaskId, const std::string& ProcessName, const std::string& TaskName,
        const std::string& KeyField, const std::string& KeyValue, const std::string& SendToUser);
    // Approves the task as the engine; a failure is traced, never raised.
    void DoPEGApproval(const std::string& Transid, const std::string& TaskId, const std::string& ProcessName,
                       const std::string& TaskName, const std::string& KeyField, const std::string& KeyValue);
    bool IsOrphanTask(const std::string& TaskId);
    bool IsAmendmentProcess(const std::string& ProcessName);
    // Checks or approves, as the engine, the record's open check and approve tasks their creator holds.
    void AutoForwardTaskIfSameUserFound(const std::string& ProcessName, const std::string& KeyValue);

    // ---- the save of a task's form
    std::string SaveForm(platform::TJSONValue Payload, const std::string& Transid,
                         const std::string& RequestName);
    platform::TJSONValue GetSaveFormPayLoad(platform::TJSONValue SaveData, const std::string& Transid,
                                            const std::string& RecData);
    bool HasTstructData(platform::TJSONValue& UserData, const std::string& Transid);
    platform::TXMLDocument JSONToTransactionXML(const platform::TJSONValue& Payload);
    std::string ValidateAndSaveForm(bool splitresult);

    // ---- record and task look-ups
    // RecordId of the record's make status row; "0" when there is none or it is empty.
    std::string GetRecID(const std::string& ProcessName, const std::string& Transid,
                         const std::string& KeyValue);
    std::string GetRecIDUsingTaskId(const std::string& TaskId);
    std::string GetCurrentTaskID(const std::string& ProcessName, const std::string& TaskName,
                                 const std::string& IndexNo, const std::string& Transid,
                                 const std::string& KeyValue);
    // One condition of a look-up: the column equals the bound value (lowerCase: both sides lower-cased).
    struct TColumnCondition {
        std::string column, value;
        bool lowerCase = false;
    };
    // The number of rows of "select Fields from TableName where ... order by OrderBy"; 0 on an error
    // (traced). The table, the column list ("*" or names) and the order ("name [asc|desc]", ...) must be
    // names, the conditions are bound.
    int GetDataRowCount(const std::string& TableName, const std::string& Fields,
                        const std::vector<TColumnCondition>& Where, const std::string& OrderBy);
    // FieldName of the first row, or with AllRows the non-empty values of all rows joined by ","; what was
    // collected on an error (traced).
    std::string GetFieldDataFromDB(const std::string& TableName, const std::string& FieldName,
                                   const std::vector<TColumnCondition>& Where, const std::string& OrderBy,
                                   bool AllRows);
    platform::TJSONValue PrepareSaveFormPayLoad(platform::TJSONValue RequestJSON, const std::string& Transid,
                                                const std::string& RecordId);

    // ---- task event rows
    void AddRecToQoActiveTaskStatus(const platform::TJSONValue& Request, const std::string& RequestName);
    void UpdateSkippedTask(const std::string& TaskId, const std::string& TaskName,
                           const std::string& KeyField);
    void AddRecToQoTaskData(const std::string& RequestName, const std::string& TaskId,
                            const std::string& DataValues, const platform::TJSONValue& Request);
    void AddRecToQoProcess(const std::string& ProcessName, const std::string& TaskName,
                           const std::string& TaskType, const std::string& TaskId, const std::string& Transid,
                           const std::string& KeyValue, const std::string& Status);
    void UpdatePEGStatusInQoPegTransTable(const std::string& ProcessName, const std::string& TaskName,
                                          const std::string& Transid, const std::string& KeyValue,
                                          const std::string& Status);
    void UpdateIntermediateMakeTasksPEGTables(const std::string& Transid, const std::string& ProcessName,
                                              const std::string& KeyValue, const std::string& Withdrawn,
                                              const std::string& Status, const std::string& StatusText);
    std::string GetProcessTable(const std::string& ProcessName);
    std::string GetTaskType(const std::string& TaskId);
    std::string GetDisplayTextDetails(const std::string& TaskId);
    std::string GetTimeLineTitle(const std::string& ProcessName, const std::string& TaskName,
                                 const std::string& Transid, const std::string& IndexNo);
    std::string FillDynamicParams(const std::string& Text);

    // ---- task and sub-task look-ups
    std::unique_ptr<TXDS> GetTaskDataset(const std::string& TaskId, bool AssignedOnly);
    std::unique_ptr<TXDS> GetTaskDetails(const std::string& TaskId);
    std::unique_ptr<TXDS> GetParentTaskXDSOfSubTask(const std::string& ProcessName,
                                                    const std::string& ParentTask,
                                                    const std::string& KeyValue);
    std::string GetParentTaskUser(const std::string& TaskId);
    std::string GetPEGEventDateTime();

    // ---- queue messages
    void PublishMessageToRMQ(const std::string& TaskId, const std::string& TransId,
                             const std::string& ProcessName, const std::string& TaskName,
                             const std::string& KeyField, const std::string& KeyValue, bool Remind,
                             bool Escalate, bool Notification, bool UseBusinessDateLogic);
    void PushNotificationNew(const std::string& TaskId, const std::string& ProcessName,
                             const std::string& TaskName, const std::string& TransId,
                             const std::string& KeyField, const std::string& KeyValue);
    void PushMessagesToRMQ();

    // ---- task parameters
    void AddRecToQoActiveTaskParams(const std::string& ProcessName, const std::string& TaskName,
                                    const std::string& TaskType, const std::string& KeyField,
                                    const std::string& IndexNo, const std::string& SubIndexNo,
                                    const std::string& TaskId, const std::string& TaskStatus);
    std::string GetTaskParams(const std::string& ProcessName, const std::string& TaskName,
                              const std::string& KeyValue, const std::string& Transid, bool FromDefinition);
    void GetTaskParams(const std::string& ProcessName, const std::string& TaskName,
                       const std::string& KeyValue, const std::string& Transid);
    std::string GetTaskParamsValues(const std::string& Params);
    std::string ProcessTaskParams(const std::string& Params, const std::string& Transid);
    std::string GetTransInitDateTime(const std::string& ProcessName, const std::string& KeyValue);

    // ---- active-task rows and assignment
    // The definition writer: one task per process and task name from the current row on (with bIsPEGV2
    // the rows go to AddRecToQoActiveTasks_PEGV2); the new ids are added to sPEGNextTasks.
    void AddRecToQoActiveTasks(TXDS* NextTasks);
    // The re-issue writer: copies task rows into new tasks for the assignee of AssignMode / ToUser.
    void AddRecToQoActiveTasks(TXDS* Tasks, const std::string& AssignMode, const std::string& ToUser);
    // The version-2 writer: one task from the current row (a definition row, or in a return or for a parent
    // task a QoActiveTasks row); missing columns raise.
    void AddRecToQoActiveTasks_PEGV2(TXDS* NextTasks);
    // The status row of the task row (and its process-table row unless skipped); nothing without a row.
    void AddRecToQoActiveTaskStatus(TXDS* Task, const std::string& Status);
    std::string GetActorFilter(const std::string& ActorName);
    std::string GetReportingManager(const std::string& UserName);
    std::string GetSkipLevelRM(const std::string& UserName);
    std::string GetValue(const std::string& FieldName, int RowNo, bool IsExpression);
    std::string getDisplayData();
    // Stores a long text in one column of the table's row whose KeyColumn is KeyValue; failures traced.
    void WriteStream(const std::string& FieldName, const std::string& TableName, const std::string& KeyColumn,
                     const std::string& KeyValue, const std::string& Text);
    // The values of a role's map fields (comma list, up to its first empty item), joined by ",".
    std::string MapFieldValues(const std::string& MapField);

    // ---- next tasks
    // Version 1: the definition rows of the next task(s) after TaskName, filtered to them (no row: none
    // follows); null while the step has an open task, when the walk meets a task twice, and with bIsPEGV2
    // (which creates the next tasks through GetNextTask_PEGV2).
    std::unique_ptr<TXDS> GetNextTask(const std::string& TaskName, const std::string& ProcessName,
                                      const std::string& Transid);
    // The names of the step's other active version-1 definition tasks.
    std::vector<std::string> GetSameIndexTaskNames(const std::string& ProcessName,
                                                   const std::string& TaskName, const std::string& Transid,
                                                   int IndexNo);
    // Skipped status rows for the record's open tasks of the step's other tasks.
    void SkipAndUpdateAllOtherTasksWithSameIndex(const std::string& ProcessName, const std::string& TaskName,
                                                 const std::string& Transid, int IndexNo);
    bool IsSameIndexTaskExistsAndActive(const std::string& ProcessName, const std::string& TaskName,
                                        const std::string& Transid, int IndexNo);
    // The SubIndexNo of the record's latest task at the step; 1 without one.
    int GetLastSubIndexNo(const std::string& ProcessName, int IndexNo);
    // Version 2: creates the tasks that follow the acted-on task (or sets bIsFinalApproval).
    void GetNextTask_PEGV2(const std::string& TaskName, const std::string& ProcessName,
                           const std::string& TransId);
    // Walks the definition rows from the current row as a script of command and task rows.
    void EVALProcessSet(TXDS* Rows, const std::string& PriorIndex, const std::string& PriorTask);

    // ---- grouped parallel tasks (of the record sGlobKeyValue)
    std::string GetGroupWithPriorIndexNo(const std::string& ProcessName, const std::string& TaskName,
                                         const std::string& Transid);
    // The names of the record's other tasks in the group (the transaction id is not used).
    std::vector<std::string> GetSameGroupedIndexTaskNames(const std::string& ProcessName,
                                                          const std::string& TaskName,
                                                          const std::string& Transid,
                                                          const std::string& GroupIndex);
    // True when another task of the task's group is still open; GroupIndex gets the group.
    bool IsSameGroupedIndexTaskExistsAndActive(const std::string& ProcessName, const std::string& TaskName,
                                               const std::string& Transid, std::string& GroupIndex);
    std::string GetMaxIndexNo(const std::string& ProcessName, const std::string& GroupIndex);

    // ---- prior tasks and return targets
    // sQoTaskPriorUserName := the acting user; sQoTaskInitiator := the creator of the record's earliest task.
    void GetQoPriorTaskData(const std::string& TaskId, const std::string& ProcessName,
                            const std::string& Transid);
    // The step's definition rows on the row after TaskName (at the end when it is the last or not found):
    // the version-1 rows, or with bIsPEGV2 the active version-2 rows.
    std::unique_ptr<TXDS> GetNextTaskForQoForward(const std::string& TaskName, const std::string& ProcessName,
                                                  const std::string& Transid);
    // The prior step, task and user and the initiator of the task; the user a return goes to by ReturnTo
    // ("0" initiator, "1" prior user, else the process owner).
    void GetPriorTask(const std::string& TaskId, const std::string& TaskName, const std::string& ProcessName,
                      const std::string& Transid, const std::string& ReturnTo);
    // The live make rows of the initiator's step (on the first row).
    std::unique_ptr<TXDS> GetNextTaskForQoReturn_New(const std::string& ProcessName,
                                                     const std::string& PriorTask,
                                                     const std::string& PriorIndex,
                                                     const std::string& Transid, const std::string& KeyValue);
    // The live rows of the prior task held by the return-to user, else its unassigned ones (on the first
    // row).
    std::unique_ptr<TXDS> GetNextTaskForQoReturnToPriorIndex(const std::string& ProcessName,
                                                             const std::string& PriorTask,
                                                             const std::string& PriorIndex,
                                                             const std::string& Transid,
                                                             const std::string& KeyValue);

protected:
    TGeneralFunctions& G() const;
    std::string Lower() const;
    void Trace(const std::string& s) const;
    std::unique_ptr<TXDS> NewXDS() const;
    std::string NewId() const;
    // The request's member `name` of the object under `requestName` as text ("" when absent).
    static std::string RequestValue(const platform::TJSONValue& request, const std::string& requestName,
                                    const std::string& name);
    // The current record's row-1 value of a field ("" without a controller).
    std::string FormValue(const std::string& field) const;
    // The record id last saved through the form data object's controller, else sQoRecordId.
    std::string SavedRecordId() const;
    // The user's manager (skipLevel: the manager's manager), traced under the routine's name.
    std::string ManagerOf(const std::string& routine, const std::string& UserName, bool skipLevel);
    // A new dataset of the object opened on the bound statement.
    std::unique_ptr<TXDS> OpenBound(const std::string& sql, const std::vector<pegimpl::Bound>& values);
    // The first row's PriorIndex, PriorTaskName and PriorUserName into the prior-task fields (none: kept).
    void TakePriorOfFirstRow(TXDS& q);
    // ProcessOwner, processownerflg and, with the flag "1", POwnerFilter of a new task row.
    void OwnerColumns(TXDS& r, const std::string& processName, const std::string& taskName,
                      std::vector<pegimpl::Column>& row);
    // Registers a text variable in the controller's parser, when there is one.
    void RegisterVar(const std::string& name, const std::string& value);

private:
    // One run of an action. An action run while messages are being collected (the engine's approvals
    // during an action, a bulk) is nested: whoever started the collection pushes the messages, once its
    // transaction is committed. Begin starts a transaction of the action's own when none is open; Commit
    // commits it and pushes; Fail traces the failure, rolls back, drops the messages the action collected
    // and ends the second transaction. The action's form definition is retired at the end of the run.
    class ActionRun {
    public:
        ActionRun(TQoPEGActions& actions, bool collect);
        ~ActionRun();
        ActionRun(const ActionRun&) = delete;
        ActionRun& operator=(const ActionRun&) = delete;
        void Begin();
        void Commit();
        void Fail(const std::string& Text, const std::string& Result);

    private:
        TQoPEGActions& a_;
        size_t collected_;
        bool outermost_, began_ = false;
    };
    std::string RunDecision(const std::string& Action, const platform::TJSONValue& Request);
    platform::TJSONValue RunForwardOrReturn(const std::string& Action, const platform::TJSONValue& Request);
    // The action's form definition of Transid; with ReadFlags its amendment and process flags (and the
    // amended record's id) from the request.
    void NewActionSdef(const platform::TJSONValue& Request, const std::string& RequestName,
                       const std::string& Transid, bool ReadFlags);
    // The values of the request's "userdata" recorded (RecordTaskData) and saved with the task's form, the
    // key field carrying the request's key value with KeyFromRequest; a refused save raises. Without
    // "userdata" the task's record is loaded.
    void SaveEnteredValues(const platform::TJSONValue& Request, const std::string& RequestName,
                           const std::string& Transid, const std::string& QopApp, bool KeyFromRequest,
                           bool RecordTaskData);
    // Raises "Invalid password." unless Password proves the stored password of the session's user, as a
    // login sends it (the digest, or with Seed md5(seed + digest)).
    void CheckActionPassword(const std::string& Password, const std::string& Seed);
    // Raises "You are not allowed to act on this task." unless UserName is the session's user and holds the
    // open task (its user, a member of its role, or the process owner).
    void CheckMayAct(const std::string& TaskId, const std::string& UserName);
    // The pending amendment of the record sQoRecordId accepted under its author's name, or discarded.
    void Amend(bool Accept);
    // Raises the "msg" of a save result's "error" member (a save the form refused); nothing otherwise.
    static void RaiseRefusedSave(const std::string& Saved);
    // The record data of the entered values: one row "001" of container "qop_recid1".
    static std::string RecordDataText(const platform::TJSONValue& UserData);
    // The form's controller bound to the task's record, loaded when the record is found; its record id.
    std::string LoadTaskRecord(const std::string& Transid, const std::string& RequestName);
    // The loaded rows of every grid the request's data names no row or field of are kept by the submission.
    void KeepUnsentGrids();
    // Work in a transaction of its own when none is open (committed, or rolled back on a failure).
    void InActionTransaction(const std::function<void()>& Work);
    // Work in a savepoint of the running transaction (rolled back to it on a failure, with the messages it
    // collected), or as it is without one.
    void InSavepoint(const std::function<void()>& Work);
    // The engine's approve or check of a task, without the holder check, in a savepoint.
    std::string EngineDecision(const std::string& RequestName, const std::string& Status,
                               const std::string& Transid, const std::string& TaskId,
                               const std::string& ProcessName, const std::string& TaskName,
                               const std::string& KeyField, const std::string& KeyValue);
    // Sdef freed, or kept in retiredSdefs_ while collected messages still point to it.
    void RetireSdef();
    std::vector<std::unique_ptr<TStructDef>> retiredSdefs_;
    int savepoints_ = 0;

    // ---- the formula hooks of the task's form (connected by SaveForm, disconnected with the object)
    void ConnectFormulaHooks();
    void DisconnectFormulaHooks();
    // A controller on the provider's session bound to the form, with the record loaded (0: empty).
    std::unique_ptr<TDbCall> NewDbCall(const std::string& Transid, double RecordId) const;
    // Saves the second transaction, or validates and saves the task's form with its image fields; "" or
    // raises.
    std::string SaveTrans();
    // The image files the data node names for the image fields of the saved record.
    void SaveImageFields(TDbCall& call);
    // Opens the second transaction (the validator parser's second record store); "" or raises.
    std::string LoadTrans(const std::string& Transid, double Recordid);
    std::string EndTrans();
    // A saved record copied into a new one of the same form, the "field=row,value~..." overrides applied,
    // validated and saved.
    void CopyTransAndSave(const std::string& SrcTransid, double SrcRecid, const std::string& FldDets);
    // The mail of the node sent by the form's action engine with the task form's values.
    std::string SendMailInAction(platform::TXMLNode& Node);

    std::unique_ptr<TKMVDataObj> ownKMVDataObj_;
    std::unique_ptr<TDbCall> ownWithDbCall_;  // the second transaction behind WithDbCall
};
