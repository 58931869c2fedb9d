#pragma once
// The process engine of one form (`TQoPEG`): when a record of a form with an attached process is saved it
// creates the tasks (QoActiveTasks), records their status (QoActiveTaskStatus), the accumulated task
// parameters (QoActiveTaskParams), the form's process status (table "qopeg_" + transaction id) and the
// process timeline (the table the process master names), and keeps one queue publisher per new task to
// push the reminder, escalation and notification messages after the save.
//
// The engine reaches the record's values and the caller's formula engine through three callbacks and the
// definition's provider, database session and session settings. Every value taken from a record, request
// or definition reaches the database as a bound parameter; table names built from definitions are checked
// to be identifiers first. All rows written in one save carry one event stamp (GetPEGTaskEventDateTime).
//
// The units: uQoPEG.cpp (object, texts, variables, stamps), uQoPEG_Lookups.cpp (process definitions, key
// field, process name), uQoPEG_Queue.cpp (publishers and task actions), uQoPEG_Tasks.cpp (task rows,
// assignees, task parameters), uQoPEG_Status.cpp (status rows, status table, timeline, cancellation),
// uQoPEG_Gate.cpp (the level gate of a made task), uQoPEG_ProcessSet.cpp (the process-set evaluation,
// group and sub-task queries), uQoPEG_Start.cpp (process start on save), uQoPEG_LoadState.cpp (the
// process state of a loaded record) and uQoPEG_Amend.cpp (amendment snapshots and their state).
//
// No public operation raises into the record store except SaveAmend: a failure is traced and logged, and
// the save or the load goes on.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Json.h"
#include "platform/Xml.h"

class TStructDef;
class TEVAL;
class TStoreData;
class TKMVDataObj;
class TPublishToRMQ;
class TXDS;
class TGeneralFunctions;
class TDBManager;
class TQoProvider;
namespace platform {
struct TFormatSettings;
}
namespace pegimpl {
struct Column;
}

using TGetFieldValue = std::function<std::string(const std::string& FieldName, int RowNo)>;
using TSDEvaluateExpr = std::function<std::string(const std::string& sExpression)>;
using TSDRegVarToParser = std::function<void(const std::string& pVarname, const std::string& pVarDType,
                                             const std::string& pVarValue)>;

// ---- small routines of the engine (no state)

// True for the characters of a parameter name: ASCII letters, digits and "_".
bool IsParamNameChar(char c);
// True when `item` is a whole entry of the comma list (exact, case-sensitive).
bool IsInCommaList(const std::string& list, const std::string& item);
// The list without every entry equal to `user`, with `word` as its first entry (comma text).
std::string PutYouFirst(const std::string& list, const std::string& user, const std::string& word);
// The text without the character at the 1-based position; unchanged outside the text.
std::string DeleteCharAt(const std::string& text, int position);
// The display form of a 17-digit event stamp yyyymmddhhnnsszzz: the date in the settings' short date
// format and the time in their long time format; "yyyy/mm/dd hh:nn:ss" when it is no valid date or time.
// A part that is no number raises the conversion error.
std::string FormatEventStamp(const std::string& stamp, const platform::TFormatSettings& settings);
// The text with each parameter (a colon followed by a name of IsParamNameChar characters) replaced by its
// non-empty value from `lookup`; a parameter without one keeps its colon and name. A value holding a colon
// is scanned again.
std::string FillTextParams(const std::string& input,
                           const std::function<std::string(const std::string&)>& lookup);
// The task parameter list with name=value set: added in front when absent, else its first occurrence up
// to the next "," replaced.
std::string SetTaskParamValue(const std::string& list, const std::string& name, const std::string& value);
// Registers the items of a stored task parameter text (strict comma text): each name with its value up
// to a second "=", and again under the name without the marker character after its first dot (without
// a dot: without its first character). Traces "Task Param name : " and "Task Param value : " lines.
void LoadTaskParams(const std::string& params, const std::function<void(const std::string&)>& trace,
                    const std::function<void(const std::string&, const std::string&)>& registerVar);
// A definition's task parameter list filled from the form `transid`: items without a dot dropped, items
// of this form as name=value (the field after the dot and marker), other items kept; each name registered
// with its value (empty for other forms).
std::string TaskParamsValues(const std::string& list, const std::string& transid,
                             const std::function<std::string(const std::string&)>& fieldValue,
                             const std::function<void(const std::string&, const std::string&)>& registerVar);
// The field references of an actor's group-filter text: groups split at "~", each group's part before
// the first "|" split at ",", each entry's text after "-(" without its last character; duplicates
// dropped, first occurrence kept.
std::vector<std::string> ActorFilterFieldRefs(const std::string& tblDatagrp);
// The stored filter of the pairs reference=value: comma text (a pair holding a comma, quote or blank
// double-quoted), then every comma replaced by "~".
std::string ActorFilterText(const std::vector<std::string>& pairs);
// The 17-digit stamp of a local time.
std::string EventStampOf(platform::TDateTime t);

// ---- statements whose text depends on the database kind (the bound names are given in each)
namespace qopegsql {
// TaskId of the open tasks of a process instance at one level; binds ProcessName, TaskName, TaskType,
// KeyValue and, `withTransid`, Transid (lower-cased values), then IndexNo.
std::string OpenTaskSQL(const std::string& kind, const std::string& lower, bool withTransid);
// One row per open TaskId of a record with every QoActiveTasks column; binds transid, keyfield, keyvalue.
std::string CancelOpenTasksSQL(const std::string& kind, const std::string& lower);
// The key field of the form's active definitions; binds transid.
std::string KeyFieldSQL(const std::string& kind, const std::string& lower);
// Whether a table exists, read from the catalog; binds the lower-cased table name as "t".
std::string TableExistsSQL(const std::string& kind);
// The create statement of a form's status table.
std::string StatusTableCreateSQL(const std::string& kind, const std::string& table);
// groupwithpriorindex of the newest task row of a task of a record; binds ProcessName, TaskName, Transid,
// KeyValue (lower-cased values).
std::string GroupIndexSQL(const std::string& kind, const std::string& lower);
// indexno of the newest task row of a group of a record; binds ProcessName, KeyValue (lower-cased) and
// the group index (a text).
std::string GroupMaxIndexSQL(const std::string& kind, const std::string& lower);
// TaskId of the open tasks of a record whose lower-cased name is one of `count` bound names; binds
// ProcessName, KeyValue (lower-cased), then the names.
std::string OpenNamedTasksSQL(const std::string& lower, size_t count);
// The active version-2 definition rows of a process with its owner and owner flag (processowner,
// processownerflg), by IndexNo; binds ProcessName (lower-cased).
std::string ProcessSetSQL(const std::string& lower);
// Taskname of the active sub-task definitions of a parent task; binds ProcessName, ParentTaskname.
std::string SubTaskNamesSQL(const std::string& lower);
// One row: ToUsers (the ToUser values of every open task of a record, joined with ",", in name order),
// then every column of its newest open task; binds KeyValue, ProcessName twice (exact values).
std::string PendingUsersSQL(const std::string& kind);
// The open amendment tasks of a record (task types other than make), oldest first; binds Transid,
// KeyField, KeyValue (lower-cased).
std::string OpenAmendTasksSQL(const std::string& kind, const std::string& lower);
// The order of acted tasks (a) joined with their status rows (s), the latest action first. Actions of one
// call share their stamp to the millisecond; within it the action on the task made later came later, and
// of tasks made in one call the one with the higher id (a session's ids rise), compared as whole numbers.
std::string ActedLatestFirstOrder(const std::string& kind);
}  // namespace qopegsql

// The amendment data of a snapshot's field list: one member per changed value, named field + "_" + row
// (a second deleted row of a field counting on from -2), then the member qodeleterows. Rows with fewer
// than 14 fields are skipped (`skipped` counts them); field values are read back unescaped.
std::string AmendFieldListToJson(const std::string& fieldList, int* skipped = nullptr);
// The compact JSON text of a value with every "$" of a "$##$" or "$#*#$" inside it written as \u0024,
// so that the status record's separators occur only between its fields.
std::string SeparatorSafeJSON(const std::string& jsonText);

class TQoPEG {
public:
    explicit TQoPEG(TStructDef* pStructDef);
    virtual ~TQoPEG();
    TQoPEG(const TQoPEG&) = delete;
    TQoPEG& operator=(const TQoPEG&) = delete;

    // ---- fields
    std::string sPEGGlobalKeyValue, sPEGTask_EventDateTime, sCurMakeTasksParent, sQoGroupWithPriorIndex;
    bool bIsCurrentPEGTask = false, bIsPEGV2 = true, bIsFirstMake = true, bCurMakeIsSubTask = false,
         bIsParentTask = false, bAddPublishRMQObjtoList = true, bIsAmendment = false, bIsPEGAttached = false,
         pegLastApproved = false, bPEGRejectedOrReturned = false, bPEGWithdrawn = false;
    // Publishers of the tasks created since the last push; owned.
    std::vector<std::unique_ptr<TPublishToRMQ>> PublishMsgObjList;
    std::string sCurrentPEGInitiator;
    bool bautoapproval = false, bIsTaskNotification = false;
    TStructDef* structdef = nullptr;  // not owned
    TEVAL* Parser = nullptr;          // not owned; may be null
    TGetFieldValue GetFieldValue;
    TSDEvaluateExpr SDEvaluateExpr;
    TSDRegVarToParser SDRegVarToParser;
    TKMVDataObj* Object_KMVDataObj = nullptr;  // not owned; may be null
    std::string TransType;
    std::string sCancelRemarks, sCancelledBy, sCancelledOn;
    double LastSavedRecordId = 0;
    TStoreData* StoreDataObject = nullptr;  // not owned
    TEVAL* ParserObject = nullptr;          // not owned
    platform::TXMLNode delrowsnode;
    bool IsPegEdit = false, bIsPEGApprovalOnSave = false;

    // ---- public operations
    // Process start at save: every active make row of the form's ordinary processes, in process-name
    // order, evaluates its process set for the saved record. Never raises.
    virtual void CheckQoProcessDef();
    // The load-time decision: whether the record is held by its process for the session user; sets gf
    // bQoPegReadOnlyTrans and appends the process status record to gf sQoPegStatus.
    virtual bool IsPegTaskInitiated();
    // Whether any open task of the form exists for the record's key value (sKeyField empty: the process
    // definition's key field).
    virtual bool IsPegActiveTaskExists(const std::string& sKeyField);
    // Whether the session user holds an open make task of the record's process, or it was withdrawn.
    virtual bool HasPegActiveTasks();
    // The amendment state of a loaded record: read-only decision and amendment status record.
    virtual void FetchAmendForLoadData();
    // Creates the amendment snapshot of the record, hands it the store, the parser, the form data service
    // object and the deleted-rows node, stores it and starts the amendment process's tasks; raises when
    // the snapshot cannot be stored.
    virtual void SaveAmend();
    // Closes every open task of the record with a "cancelled" status row carrying the cancel data.
    void CancelPEGActiveTasks();
    // Pushes a ready JSON payload to the named queue at once.
    void PushSaveDataToQueue(const std::string& sQueueName, const std::string& sAPIPayload);
    // Publishes the messages of the tasks created since the last push, in creation order, once each.
    virtual void PushMessagesToRMQ();
    // Hands the task to the task actions for approval, when it is an open task of this form and record.
    virtual void CallPEGApproveUsingTaskId(const std::string& pTaskId);

    // ---- routines of the engine (used by its Parts; offered for tests)
    std::string FillDynamicParams(const std::string& input);
    void UpdateMemoColumn(const std::string& column, const std::string& table, const std::string& keyColumn,
                          const std::string& keyValue, const std::string& text);
    std::string getDisplayData();
    std::string FormatEventStamp(const std::string& stamp);
    void RegisterToParser(const std::string& pVarname, const std::string& pVarDType,
                          const std::string& pVarValue);
    std::string EvalExpr(const std::string& expression);
    std::string GetPEGTaskEventDateTime();

    // Process look-ups.
    std::unique_ptr<TXDS> GetQoProcessDef(const std::string& transid, const std::string& processName);
    std::string GetKeyField();
    std::string GetProcessName(const std::string& transid, const std::string& keyField,
                               const std::string& keyValue);

    // Queue messages and task actions.
    void PublishMessageToRMQ(const std::string& TaskId, const std::string& TransId,
                             const std::string& ProcessName, const std::string& TaskName,
                             const std::string& KeyField, const std::string& KeyValue, bool Remind,
                             bool Escalate, bool Notification, bool UseBusinessDateLogic);
    void DoAutoApprovalForOrphanTasks(const std::string& Transid, const std::string& TaskId,
                                      const std::string& ProcessName, const std::string& TaskName,
                                      const std::string& KeyField, const std::string& KeyValue);
    void DoAutoForwardForSameUser(const std::string& TaskId);

    // Task creation and assignment.
    std::string AddRecToQoActiveTasks(TXDS* rows, const std::string& PriorIndex,
                                      const std::string& PriorTaskName);
    std::string GetReportingManager(const std::string& user);
    std::string GetSkipLevelRM(const std::string& user);
    std::string GetActorFilter(const std::string& actor);
    std::string GetInitiator(const std::string& processName, const std::string& taskName,
                             const std::string& transid, const std::string& keyValue);
    std::string GetParentTaskUser(const std::string& taskId);
    std::string GetRecID(const std::string& processName, const std::string& transid,
                         const std::string& keyValue);
    // GetInitiator and GetRecID of one instance in one statement, on the kinds whose dialect limits a
    // branch of a union (PostgreSQL, MySQL, MariaDB); false on other kinds and when it fails.
    bool GetInitiatorAndRecID(const std::string& processName, const std::string& transid,
                              const std::string& keyValue, std::string& initiator, std::string& recId);
    std::string GetTaskId(const std::string& transid, const std::string& processName,
                          const std::string& taskName, const std::string& taskType,
                          const std::string& keyValue, const std::string& indexNo);
    std::string GetTransInitDateTime(const std::string& processName, const std::string& keyValue);
    // The definition's parameter list, the instance's latest parameter list and the record's first make
    // stamp (GetTaskParams both ways and GetTransInitDateTime) in one statement, on the kinds whose dialect
    // limits a branch of a union (PostgreSQL, MySQL, MariaDB); false on other kinds, when it fails and
    // when the running start knows the instance's latest parameter row already.
    bool GetTaskParamSources(const std::string& processName, const std::string& taskName,
                             const std::string& keyValue, std::string& definition, std::string& previous,
                             std::string& initStamp);
    std::string GetTaskParams(const std::string& processName, const std::string& taskName,
                              const std::string& keyValue, const std::string& transid, bool fromDefinition);
    void GetTaskParams(const std::string& processName, const std::string& taskName,
                       const std::string& keyValue, const std::string& transid);
    std::string GetTaskParamsValues(const std::string& list);
    void AddRecToQoActiveTaskParams(TXDS* rows, const std::string& taskId, const std::string& taskStatus);

    // Task status, status table and timeline.
    std::string AddRecToQoActiveTaskStatus(TXDS* rows, const std::string& taskId, const std::string& status);
    void UpdatePEGStatusInQoPegTransTable(TXDS* rows, const std::string& status);
    void AddRecToQoProcess(TXDS* rows, const std::string& taskId, const std::string& status);
    std::string GetProcessTable(const std::string& processName);
    std::string GetDisplayTextDetails(const std::string& taskId);

    // Level gate.
    bool CanInitiatePEG(const std::string& ProcessName, const std::string& TaskName,
                        const std::string& IndexNo, const std::string& KeyValue);

    // Process start and process-set evaluation.
    void CheckQoProcessDef_PEGV2();
    void EVALProcessSet(TXDS* Defs, const std::string& PriorIndex, const std::string& PriorTaskName);
    void PegInit_PEGV2(TXDS* Defs);
    void GetNextTask_PEGV2(const std::string& TaskName, const std::string& ProcessName,
                           const std::string& KeyValue, const std::string& TransId);
    // With MaxIndex, the group's names and its latest index (GetMaxIndexNo's answer) are read in one
    // statement where GroupNamesAndMaxIndex can; MaxIndex stays empty where it could not.
    bool IsSameGroupedIndexTaskExistsAndActive(const std::string& ProcessName, const std::string& TaskName,
                                               const std::string& TransId, std::string& GroupIndex,
                                               std::string* MaxIndex = nullptr);
    // GetSameGroupedIndexTaskNames and GetMaxIndexNo in one statement, on the kinds whose dialect limits a
    // branch of a union (PostgreSQL, MySQL, MariaDB); false on other kinds and when it fails.
    bool GroupNamesAndMaxIndex(const std::string& ProcessName, const std::string& TaskName,
                               const std::string& GroupIndex, std::vector<std::string>& names,
                               std::string& maxIndex);
    std::string GetGroupWithPriorIndexNo(const std::string& ProcessName, const std::string& TaskName,
                                         const std::string& TransId);
    std::vector<std::string> GetSameGroupedIndexTaskNames(const std::string& ProcessName,
                                                          const std::string& TaskName,
                                                          const std::string& GroupIndex);
    std::string GetMaxIndexNo(const std::string& ProcessName, const std::string& GroupIndex);
    bool HasSubTasks(const std::string& ProcessName, const std::string& ParentTask,
                     std::vector<std::string>& SubTaskList);
    bool HasActiveSubTasks(const std::string& ProcessName, const std::string& KeyValue,
                           const std::vector<std::string>& SubTaskList);
    bool HaveSubTasksCompleted(const std::string& ProcessName, const std::string& TaskName,
                               const std::string& KeyValue);
    std::unique_ptr<TXDS> GetParentTaskXDSOfSubTask(const std::string& ProcessName,
                                                    const std::string& ParentTask,
                                                    const std::string& KeyValue);
    void GetNextProcessAmendmentTask();

    // Load-time process state.
    std::string GetProcessStatusNew(const std::string& TaskName, const std::string& TransId,
                                    const std::string& KeyValue, bool Acted, TXDS* Tasks);
    std::string GetTaskPendingWithUsers(const std::string& ProcessName, const std::string& KeyValue,
                                        std::string& TaskJSON);
    std::string GetTaskJSON(TXDS* Tasks, const std::string& AmendData);
    void AddPEGConfigs(const std::string& ProcessName, const std::string& TaskName,
                       const std::string& TransId, platform::TJSONValue* DataJson);

    // Amendments.
    std::string GetAmendmentConfirmation(const std::string& ProcessName);
    std::string ConvertDataStringToJson(const std::string& FieldList);

protected:
    TQoProvider& Provider() const;
    TDBManager& Dbm() const;
    TGeneralFunctions& G() const;
    const std::string& Kind() const;
    // The session's lower-case function ("lower" when the session names none).
    std::string Lower() const;
    void Trace(const std::string& s) const;
    // The trace line and the error-log line "\uQoPEG\" + routine + " - " + message.
    void LogError(const std::string& routine, const std::string& message) const;
    // A new dataset of the session; owned by the caller.
    std::unique_ptr<TXDS> NewXDS() const;
    // A new record id as text.
    std::string NewId() const;
    // The record's row-1 value of a field (empty without a reader).
    std::string FieldValue(const std::string& name) const;
    // The form's key field and the record's value of it; false (traced "Invalid KeyField.") without one.
    bool RecordKey(std::string& keyField, std::string& keyValue);
    // Whether a condition expression counts as true: its result is one of the formula engine's truths
    // (IsFormulaTrue: "1" of a comparison, "T" of a flag); an expression that raises counts as false and is
    // traced.
    bool ConditionHolds(const std::string& routine, const std::string& expression);

private:
    // A fresh start of one save's process start or amendment start: key value, event stamp and the group
    // and sub-task state of the previous record cleared, the first make not yet made.
    void ResetStartState();
    // The tasks created in the evaluation a process start or a resolution began (lower-cased names), and
    // the depth of nested passes in it: a parent task that leads back to one of them, or passes nested
    // deeper than kMaxEvalDepth, end their branch.
    std::set<std::string> evalTasks_;
    int evalDepth_ = 0;
    static constexpr int kMaxEvalDepth = 8;

    // What a running start (of a save's processes or of an amendment) knows of the run-time rows without
    // asking the server again: answers it read, kept until it writes a row that could change them, and
    // the rows it inserted itself where the server stores the text as given (plain ASCII within the column's
    // width). Used only while `active` (a start runs): a routine called on its own always reads. The task
    // actions write rows of their own: handing a task to them forgets everything.
    struct KnownRows {
        bool active = false;
        // The latest TaskParams of a process instance (lower-cased process name and key value); no value:
        // the instance has no parameter row.
        std::map<std::pair<std::string, std::string>, std::optional<std::string>> params;
        // Initiator and record id of a process instance (lower-cased process name and transid, key value).
        std::map<std::tuple<std::string, std::string, std::string>, std::pair<std::string, std::string>>
            initiators;
        // displayicon + "$#$" + displaytitle of the task rows this start inserted, by task id.
        std::map<std::string, std::string> display;
        void Forget() {
            params.clear();
            initiators.clear();
            display.clear();
        }
    };
    KnownRows known_;
    // Runs one start with `known_` active and empty, and leaves it empty.
    void WithKnownRows(const std::function<void()>& start);
    // The rows a task action may have written: nothing known stays.
    void ForgetKnownRows() { known_.Forget(); }
    // Keeps the display texts of a task row this start inserted (its columns as written).
    void KnowDisplayTexts(const std::string& taskId, const std::vector<pegimpl::Column>& row);
};
