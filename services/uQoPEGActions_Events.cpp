// Task event rows of the task actions: the status row of a request (QoActiveTaskStatus), the entered
// values (QoActiveTaskData), the process table's row, the form's status table ("qopeg_" + transaction
// id) and its state carried over to the process's other make forms; and the filling of named parameters
// into display texts.
#include "services/uQoPEGActions.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/MaskSecrets.h"
#include "transactions/uDbCall.h"
#include "transactions/uQoPEG.h"
#include "transactions/uQoPEG_Internal.h"
#include "transactions/uStoreData.h"

using namespace platform;
using pegimpl::Col;

namespace {

// The four task columns of a task's QoActiveTasks row (empty without one).
struct TTaskDetails {
    // Tells a missing task row from one with empty columns. The members are filled by position, so
    // their order must match the assignment in AddRecToQoActiveTaskStatus.
    bool found = false;
    std::string taskType, indexNo, subIndexNo, priorIndex, keyField;
};

}  // namespace

// Writes one status row from the request's values, completed with type and indexes from the task's
// own row. A null request writes nothing.
void TQoPEGActions::AddRecToQoActiveTaskStatus(const TJSONValue& Request, const std::string& RequestName) {
    if (Request.is_null()) return;
    Trace("AddRecToQoActiveTaskStatus starts...");
    Trace("Input : " + MaskSecrets(JSONToString(Request)));
    const auto value = [&](const char* name) { return RequestValue(Request, RequestName, name); };
    std::string taskId = value("taskid");
    // A request without a usable id still gets its row: for "" or "0" a new id is made. With no
    // task under that id, the type and index columns are left out below.
    if (Trim(taskId).empty() || taskId == "0") taskId = NewId();
    TTaskDetails t;
    if (auto d = GetTaskDetails(taskId); d && !d->isempty()) {
        t = {true,
             Col(*d, "TaskType"),
             Col(*d, "IndexNo"),
             Col(*d, "SubIndexNo"),
             Col(*d, "PriorIndex"),
             Col(*d, "KeyField")};
    }
    const std::string status = value("status"), processName = value("processname"),
                      taskName = value("taskname"), keyField = value("keyfield");
    // Username is the acting user in qoUserName, not the username of the request.
    std::vector<pegimpl::Column> row{{"EventDateTime", GetPEGEventDateTime()},
                                     {"TaskId", taskId},
                                     {"Transid", value("transid")},
                                     {"KeyField", keyField},
                                     {"KeyValue", value("keyvalue")},
                                     {"TaskStatus", status},
                                     {"Username", qoUserName},
                                     {"ProcessName", processName},
                                     {"TaskName", taskName},
                                     {"statusreason", value("statusreason")},
                                     {"statustext", value("statustext")}};
    // Without a task row these columns are omitted from the insert, not written as empty text,
    // which a number column may refuse.
    if (t.found) {
        row.push_back({"TaskType", t.taskType});
        row.push_back({"IndexNo", t.indexNo, "n"});
        // An empty sub-index is stored as 1 in this row only; the parameter call below gets it as
        // it was read.
        row.push_back({"SubIndexNo", t.subIndexNo.empty() ? "1" : t.subIndexNo, "n"});
        row.push_back({"PriorIndex", t.priorIndex, "n"});
    }
    Trace("Adding recrod to QoActiveTaskStatus");
    auto q = NewXDS();
    pegimpl::InsertRow(*q, "QoActiveTaskStatus", row);
    // A skipped task was not acted on, so no parameters are recorded for it. The type and indexes
    // passed are empty when no task row was found.
    if (LowerCase(status) != "skipped" && bIsPEGV2)
        AddRecToQoActiveTaskParams(processName, taskName, t.taskType, keyField, t.indexNo, t.subIndexNo,
                                   taskId, status);
    Trace("AddRecToQoActiveTaskStatus ends.");
}

// Records a task as skipped by overwriting four values in a copy of the current request; form,
// process and key value stay those of the running action. JsonObject is not changed, as the action
// still reads it.
void TQoPEGActions::UpdateSkippedTask(const std::string& TaskId, const std::string& TaskName,
                                      const std::string& KeyField) {
    Trace("UpdateSkippedTask starts...");
    TJSONValue copy = JsonObject;
    // Tested from left to right, so begin() is only read on an object that has members. A request
    // of another shape ends here without a row.
    if (!copy.is_object() || copy.empty() || !copy.begin().value().is_object()) return;
    // The body is taken by position, but AddRecToQoActiveTaskStatus looks it up under the
    // lower-case servicename. Both must mean the same member, or the values set here are not the
    // ones read.
    TJSONValue& body = copy.begin().value();
    AddPair(body, "taskid", TaskId);
    AddPair(body, "taskname", TaskName);
    AddPair(body, "keyfield", KeyField);
    AddPair(body, "status", "skipped");
    AddRecToQoActiveTaskStatus(copy, LowerCase(servicename));
    Trace("UpdateSkippedTask ends.");
}

// Stores the entered values as one text. It is a plain insert, so a second call for the same task
// adds a second row.
void TQoPEGActions::AddRecToQoTaskData(const std::string& RequestName, const std::string& TaskId,
                                       const std::string& DataValues, const TJSONValue& Request) {
    Trace("AddRecToQoTaskData starts...");
    Trace("TaskId : " + TaskId);
    Trace("Input : " + MaskSecrets(DataValues));
    Trace("Adding recrod to QoTaskData");
    auto q = NewXDS();
    // Masking applies to the trace only: the table receives DataValues exactly as passed.
    pegimpl::InsertRow(*q, "QoActiveTaskData",
                       {{"EventDateTime", GetPEGEventDateTime()},
                        {"TaskId", TaskId},
                        {"Transid", RequestValue(Request, RequestName, "transid")},
                        {"KeyField", RequestValue(Request, RequestName, "keyfield")},
                        {"KeyValue", RequestValue(Request, RequestName, "keyvalue")},
                        {"DataValues", DataValues}});
    Trace("AddRecToQoTaskData ends.");
}

// Adds the action to the process's own table, then brings the form's status table up to date. A
// skipped task or a process without a table returns early, and then the status table is not
// touched either.
void TQoPEGActions::AddRecToQoProcess(const std::string& ProcessName, const std::string& TaskName,
                                      const std::string& TaskType, const std::string& TaskId,
                                      const std::string& Transid, const std::string& KeyValue,
                                      const std::string& Status) {
    Trace("AddRecToQoProcess starts...");
    if (LowerCase(Status) == "skipped") return;
    const std::string table = GetProcessTable(ProcessName);
    if (Trim(table).empty()) {
        Trace("Process Table name not defined in the process master.");
        return;
    }
    // A table name cannot be bound as a value and is joined into the SQL, so it has to pass this
    // test first. A malformed name raises an exception, unlike a missing one.
    if (!qosql::IsTableName(table)) throw Exception("AddRecToQoProcess - invalid process table name");
    const std::string taskId = Trim(TaskId).empty() ? NewId() : TaskId;
    std::vector<pegimpl::Column> row{{"EventDateTime", GetPEGEventDateTime()},
                                     {"TaskId", taskId},
                                     {"Transid", Transid},
                                     {"ProcessName", ProcessName},
                                     {"TaskName", TaskName},
                                     {"KeyValue", KeyValue},
                                     {"TaskStatus", Status},
                                     {"TaskType", TaskType},
                                     {"UserName", G().username},
                                     {"NextTask", ""}};
    // Key field and index come from the task's row; with a newly made id there is usually none,
    // and both columns are left out.
    if (auto d = GetTaskDetails(taskId); d && !d->isempty()) {
        row.push_back({"KeyField", Col(*d, "KeyField")});
        row.push_back({"IndexNo", Col(*d, "IndexNo"), "n"});
    }
    const std::string display = bIsPEGV2 ? GetDisplayTextDetails(taskId) : std::string();
    // Splits icon and title at the mark: "tick$#$Order approved" is cut at position 4 into "tick"
    // and, from position 7, "Order approved". Without the mark find returns npos, so the whole
    // text becomes the icon and the title stays empty.
    const size_t sep = display.find("$#$");
    row.push_back({"displayicon", display.substr(0, sep)});
    row.push_back({"displaytitle", sep == std::string::npos ? std::string() : display.substr(sep + 3)});
    Trace("Adding recrod to AddRecToQoProcess");
    auto q = NewXDS();
    pegimpl::InsertRow(*q, table, row);
    // Called last, so a process row that could not be inserted leaves the form's status unchanged.
    UpdatePEGStatusInQoPegTransTable(ProcessName, TaskName, Transid, KeyValue, Status);
    Trace("AddRecToQoProcess ends.");
}

// Keeps the state of a process and key value in the form's status table: 0 in progress, 1
// approved, 2 rejected, 3 withdrawn. A decided state is also passed on to the process's other make
// forms.
void TQoPEGActions::UpdatePEGStatusInQoPegTransTable(const std::string& ProcessName,
                                                     const std::string& TaskName, const std::string& Transid,
                                                     const std::string& KeyValue, const std::string& Status) {
    Trace("UpdatePEGStatusInQoPegTransTable starts...");
    const std::string table = "qopeg_" + Transid;
    // The transaction id becomes part of a table name, so it is tested before any SQL is built. A
    // bad one is traced and the action goes on without a status row.
    if (!qosql::IsIdentifier(table)) {
        Trace("Error in UpdatePEGStatusInQoPegTransTable invalid status table name");
        return;
    }
    auto q = NewXDS();
    std::string failure;
    // When the status table cannot be provided, the method gives up without an exception.
    if (!pegimpl::EnsureStatusTable(
            *dbm, *q, SqlDialect(dbm->Connection->DbType), table,
            [this](const std::string& line) { Trace(line); }, failure))
        return;
    const std::string word = LowerCase(Status);
    std::string code = "0", withdrawn = "F", text = ProcessName + " process is in progress.";
    // Only the final approval closes the process. "Approved" at an earlier level matches no branch
    // and keeps code 0 with the text "Leave process is in progress." for a process named Leave, as
    // does "checked".
    if (bIsFinalApproval && word == "approved") {
        code = "1";
        text = "Task " + TaskName + " is approved by " + qoUserName + ".";
    } else if (word == "rejected") {
        code = "2";
        text = "Task " + TaskName + " is rejected by " + qoUserName + ".";
    } else if (word == "withdrawn") {
        code = "3";
        withdrawn = "T";
        // A withdrawal shows the user's own status text if there is one; the texts for approval
        // and rejection are always composed here.
        text = !sGlobStatusText.empty() ? sGlobStatusText
                                        : "Task " + TaskName + " is withdrawn by " + qoUserName + ".";
    }
    Trace("Adding recrod to UpdatePEGStatusInQoPegTransTable");
    const std::string stamp = GetPEGEventDateTime(), recordId = SavedRecordId();
    std::string held;
    // Looks for the row first, so that a repeated action updates it instead of adding another for
    // the same process and key value.
    const bool found = pegimpl::FirstValue(
        *q, "select ProcessName from " + table + " where ProcessName = :p and KeyValue = :v",
        {{ProcessName}, {KeyValue}}, "ProcessName", held);
    if (found) {
        // The values are listed in the order of the markers in the statement; a column added to
        // one must be added at the same place in the other.
        pegimpl::Bind(
            *q,
            "update " + table +
                " set EventDateTime = :e, Transid = :t, Recordid = :r, Status = :s, StatusText = :x, "
                "WithDrawn = :w where ProcessName = :p and KeyValue = :v",
            {{stamp},
             {Transid},
             {recordId, "n"},
             {code, "n"},
             {text},
             {withdrawn},
             {ProcessName},
             {KeyValue}});
        q->execsql();
        q->close();
    } else {
        pegimpl::InsertRow(*q, table,
                           {{"EventDateTime", stamp},
                            {"Transid", Transid},
                            {"ProcessName", ProcessName},
                            {"KeyValue", KeyValue},
                            {"Recordid", recordId, "n"},
                            {"Status", code, "n"},
                            {"StatusText", text},
                            {"WithDrawn", withdrawn}});
    }
    // An intermediate step, code 0, is not passed on: the other forms keep the state they have.
    if (code != "0")
        UpdateIntermediateMakeTasksPEGTables(Transid, ProcessName, KeyValue, withdrawn, code, text);
    Trace("UpdatePEGStatusInQoPegTransTable ends.");
}

// Copies the state to the status tables of the process's other active make forms. It only updates,
// so a form without a row for this process and key value gets none. Errors are traced and not
// thrown, which keeps the main status row just written.
void TQoPEGActions::UpdateIntermediateMakeTasksPEGTables(
    const std::string& Transid, const std::string& ProcessName, const std::string& KeyValue,
    const std::string& Withdrawn, const std::string& Status, const std::string& StatusText) {
    Trace("UpdateIntermediateMakeTasksPEGTables starts...");
    try {
        auto forms = NewXDS();
        pegimpl::Bind(
            *forms,
            "Select transid from qoprocessdefv2 where lower(processname) = :p and lower(tasktype) = "
            "'make' and lower(transid) <> :t and lower(active) = 't'",
            {{LowerCase(ProcessName)}, {LowerCase(Transid)}});
        forms->open();
        for (; !forms->eof(); forms->next()) {
            const std::string table = "qopeg_" + Col(*forms, "transid");
            // The name is built from the process definition and tested like the others. The
            // exception goes to the catch below and ends the loop, so forms after this one are not
            // updated.
            if (!qosql::IsIdentifier(table)) throw Exception("invalid status table name " + table);
            auto q = NewXDS();
            pegimpl::Bind(
                *q,
                "Update " + table +
                    " set Status = :s, StatusText = :x, Withdrawn = :w Where lower(Processname) = :p "
                    "and keyvalue = :v",
                {{Status, "n"}, {StatusText}, {Withdrawn}, {LowerCase(ProcessName)}, {KeyValue}});
            q->execsql();
            q->close();
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in UpdateIntermediateMakeTasksPEGTables ") + e.what());
    }
    Trace("UpdateIntermediateMakeTasksPEGTables ends.");
}

// Returns an empty name on failure as well, which AddRecToQoProcess treats like a process without
// a table: no row is written and the action continues.
std::string TQoPEGActions::GetProcessTable(const std::string& ProcessName) {
    try {
        return pegimpl::ProcessTableOf(*NewXDS(), Lower(), ProcessName);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetProcessTable ") + e.what());
        return {};
    }
}

std::string TQoPEGActions::GetTaskType(const std::string& TaskId) {
    std::string result;
    try {
        pegimpl::FirstValue(*NewXDS(), "Select TaskType from QoActiveTasks where  TaskId = :sTaskId",
                            {{LowerCase(TaskId)}}, "TaskType", result);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetTaskType ") + e.what());
        result.clear();
    }
    return result;
}

// Returns icon and title in one text, joined by the mark that AddRecToQoProcess splits at. A
// failed look-up gives an empty text, so the process row is still written with both display
// columns empty.
std::string TQoPEGActions::GetDisplayTextDetails(const std::string& TaskId) {
    try {
        return pegimpl::DisplayTextOf(*NewXDS(), Lower(), TaskId);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetDisplayTextDetails ") + e.what());
        return {};
    }
}

// Finds the title by process, task, form and index together. The three names are compared in lower
// case on both sides, the index as a number. The result is empty when no definition matches.
std::string TQoPEGActions::GetTimeLineTitle(const std::string& ProcessName, const std::string& TaskName,
                                            const std::string& Transid, const std::string& IndexNo) {
    std::string result;
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        pegimpl::FirstValue(
            *q,
            "select TimelineTitle from qoprocessdefv2 where " + L + "(ProcessName) = :p and " + L +
                "(TaskName) = :n and " + L + "(Transid) = :t and Indexno = :i",
            {{LowerCase(ProcessName)}, {LowerCase(TaskName)}, {LowerCase(Transid)}, {IndexNo, "n"}},
            "TimelineTitle", result);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetTimeLineTitle ") + e.what());
        // Drops anything read before the failure, so a caller gets a complete title or none.
        result.clear();
    }
    return result;
}

// Replaces the parameters named in a display text by current values. The text comes back unchanged
// without a dbCall to take values from, or when it has no colon and so no parameter.
std::string TQoPEGActions::FillDynamicParams(const std::string& Text) {
    Trace("FillDynamicParams");
    Trace(Text);
    if (!dbCall || Trim(Text).empty() || Text.find(':') == std::string::npos) {
        Trace("Exiting from FillDynamicParams.");
        return Text;
    }
    const std::string result = FillTextParams(Text, [this](const std::string& name) {
        std::string value;
        // The parser's value goes first, and the form's value is used only when that is empty: if
        // the parser has nothing for "amount" and the form holds 250, the text shows 250. Without
        // a parser the form alone is asked.
        if (dbCall->Parser) value = dbCall->Parser->GetVarValue(name);
        if (value.empty()) value = FormValue(name);
        return value;
    });
    Trace("FillDynamicParams :  RESULT : " + result);
    return result;
}
