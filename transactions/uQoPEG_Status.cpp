// Task status, the form's process-status table, the process timeline and the cancellation of a record's
// open tasks.
#include "transactions/uQoPEG.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Bind;
using pegimpl::Col;

// Selects the open tasks of one record, where open means that QoActiveTaskStatus has no row for
// the TaskId. Each dialect cuts the result to one row per TaskId, so a task held in several rows
// is cancelled once. The values bind as :t, :f and :v and must arrive in lower case, because the
// columns are lowered.
std::string qopegsql::CancelOpenTasksSQL(const std::string& kind, const std::string& lower) {
    // Numbers the rows of each TaskId and keeps number 1; ORDER BY NULL means that any of them may
    // be the one kept. The outer select names TaskId first, and lower is written out instead of
    // taken from the parameter.
    if (kind == "oracle")
        return "SELECT TaskId, a.*  FROM (  SELECT a.TaskId AS taskid1, a.*, ROW_NUMBER() OVER (PARTITION BY "
               "a.TaskId ORDER BY NULL) AS rn  FROM QoActiveTasks a  WHERE lower(transid) = :t AND "
               "lower(KeyField) "
               "= :f AND lower(KeyValue) = :v AND a.TaskId NOT IN (    SELECT taskid FROM qoactivetaskstatus "
               " )  ) "
               "a  WHERE rn = 1 ";
    // Shared by the remaining dialects. It ends in "and" because each of them appends its own
    // open-task test.
    const std::string where = " where " + lower + "(transid) = :t and " + lower + "(KeyField) = :f and " +
                              lower + "(KeyValue) = :v and ";
    // DISTINCT ON keeps one row per TaskId; without an ORDER BY the database chooses which.
    if (kind == "postgre")
        return "Select DISTINCT ON (a.TaskId) TaskId,a.* from QoActiveTasks a" + where +
               "taskid not in  (select taskid from qoactivetaskstatus) ";
    // One row per open TaskId, with every column of the task row.
    return "Select b.* from (Select a.*, ROW_NUMBER() OVER (PARTITION BY a.TaskId ORDER BY a.EventDateTime) "
           "AS "
           "qo_rn from QoActiveTasks a" +
           where +
           "not exists(select taskid from QoActiveTaskStatus s where s.taskid=a.taskid)) b where b.qo_rn = 1";
}

// Each dialect takes one bound value, :t, which must be the table name in lower case, and returns
// its row under the column table_name, the name EnsureStatusTable reads.
std::string qopegsql::TableExistsSQL(const std::string& kind) {
    // user_tables lists only the tables the connected user owns.
    if (kind == "oracle") return "select table_name from user_tables where lower(table_name) = :t";
    // The rows information_schema.tables shows (tables, views, foreign and partitioned tables the user owns
    // or holds a right on), read from the catalog: the name as given through the catalog's index first, and
    // only when that finds none, the scan for the name in another case.
    if (kind == "postgre") {
        // Used in both halves of the statement below, so that the quick look-up and the scan apply
        // the same schema, kind and rights tests.
        const std::string shown =
            "lower(c.relname) = cast(:t as text) and c.relnamespace = (select n.oid from "
            "pg_catalog.pg_namespace "
            "n where n.nspname = current_schema()) and c.relkind in ('r', 'v', 'f', 'p') and "
            "(pg_has_role(c.relowner, 'USAGE') or has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, "
            "DELETE, "
            "TRUNCATE, REFERENCES, TRIGGER') or has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, "
            "REFERENCES'))";
        // The value is cast to text before it becomes a name, which gives :t the same type
        // wherever it appears. A name stored in lower case is found by the first half; one created
        // in quotes as "QoPeg_Abc" only by the second, where relname is lowered.
        return "select table_name from ((select c.relname as table_name from pg_catalog.pg_class c where "
               "c.relname = cast(cast(:t as text) as name) and " +
               shown + ") union all (select c.relname from pg_catalog.pg_class c where " + shown +
               ")) found limit 1";
    }
    // Schema and database are the same thing in MySQL, so database() limits the search to the
    // current one.
    if (kind == "mysql")
        return "select table_name from information_schema.tables where table_schema = database() and "
               "lower(table_name) = :t";
    return "select table_name from information_schema.tables where table_schema = schema_name() and "
           "lower(table_name) = :t";
}

// The table name is joined into the text because a name cannot be bound, so it must have passed an
// identifier check first, as in UpdatePEGStatusInQoPegTransTable. The columns must keep matching
// the insert and update there, which leave WithDrawn unset.
std::string qopegsql::StatusTableCreateSQL(const std::string& kind, const std::string& table) {
    if (kind == "oracle")
        return "Create table " + table +
               "(EventDateTime varchar2(30),Transid varchar(5),ProcessName varchar2(200),KeyValue "
               "varchar2(500),"
               "Recordid Number(16),Status Number(1),StatusText Varchar2(4000),WithDrawn Varchar2(1))";
    return "Create table " + table +
           "(EventDateTime varchar(30),Transid varchar(5),ProcessName varchar(200),KeyValue varchar(500), "
           "Recordid "
           "Numeric(16),Status Numeric(1),StatusText Varchar(4000),WithDrawn Varchar(1))";
}

// Returns true when the table exists or has just been created. A failed create returns false with
// its message in failure, whereas an error in the existence look-up lies outside the try and
// reaches the caller.
bool pegimpl::EnsureStatusTable(TDBManager& dbm, TXDS& q, const std::string& kind, const std::string& table,
                                const std::function<void(const std::string&)>& trace, std::string& failure) {
    std::string name;
    if (FirstValue(q, qopegsql::TableExistsSQL(kind), {{LowerCase(table)}}, "table_name", name)) return true;
    const std::string sql = qopegsql::StatusTableCreateSQL(kind, table);
    try {
        if ((kind == "mysql" || kind == "oracle") && dbm.InTransaction()) {
            // A create table ends the open transaction on these kinds: it runs on a connection of its
            // own, so that the save's transaction stays whole.
            auto side = dbm.OpenSideConnection();
            side->ExecuteDirect(sql);
            side->Disconnect();
        } else if (kind == "ms sql" && dbm.InTransaction()) {
            db::IDbConnection& conn = *dbm.Connection->DriverConnection();
            // In an open transaction the create runs under a savepoint, so that a failure undoes
            // this statement alone and not the work of the save before it.
            conn.StatementSavepoint();
            ScopeExit undo([&conn] { conn.StatementSavepointDone(true); });  // unless the statement ran
            q.SetSqlText(sql);
            q.execsql();
            // Released before the savepoint is closed, otherwise the scope exit would close it a
            // second time and as failed. If execsql throws, this line is not reached and the scope
            // exit undoes the statement.
            undo.Release();
            conn.StatementSavepointDone(false);
        } else {
            // On PostgreSQL the dataset runs the statement under a savepoint inside a transaction.
            q.SetSqlText(sql);
            q.execsql();
        }
        q.close();
        trace("Firing SQL " + sql + " <OK>");
        return true;
    } catch (const std::exception& e) {
        q.close();
        trace("Firing SQL " + sql + " <error> " + e.what());
        failure = e.what();
        return false;
    }
}

// Records a status for the task the current row describes and returns the task id used, or an
// empty string when there is no row. The row may come from a definition or from QoActiveTasks, as
// both carry the columns read here.
std::string TQoPEG::AddRecToQoActiveTaskStatus(TXDS* rows, const std::string& taskId,
                                               const std::string& status) {
    if (!rows || rows->isempty()) return {};
    Trace("Adding recrod to QoActiveTaskStatus");
    const std::string processName = Col(*rows, "ProcessName"), taskName = Col(*rows, "TaskName"),
                      taskType = Col(*rows, "TaskType"), keyField = Col(*rows, "KeyField"),
                      indexNo = Col(*rows, "IndexNo"), subIndex = Col(*rows, "SubIndexNo");
    // Comes from the record being saved, through the row's key field, and not from a KeyValue
    // column of the row.
    const std::string keyValue = FieldValue(keyField);
    std::string tid = taskId;
    // Must run before the insert below: the look-up finds only tasks without a status row, so
    // afterwards it would no longer find this one. A new id is made only when there is no open
    // task.
    if (tid.empty()) tid = GetTaskId(TransType, processName, taskName, taskType, keyValue, indexNo);
    if (tid.empty()) tid = NewId();
    // Used for comparisons only; the row stores the status in the caller's spelling.
    const std::string word = LowerCase(status);
    std::vector<pegimpl::Column> row{{"EventDateTime", GetPEGTaskEventDateTime()},
                                     {"TaskId", tid},
                                     {"Transid", TransType},
                                     {"KeyField", keyField},
                                     {"KeyValue", keyValue},
                                     {"RecordId", pegimpl::IdText(LastSavedRecordId), "n"},
                                     {"TaskStatus", status},
                                     {"Username", G().username},
                                     {"ProcessName", processName},
                                     {"TaskName", taskName},
                                     {"TaskType", taskType},
                                     {"IndexNo", indexNo, "n"},
                                     {"SubIndexNo", subIndex.empty() ? "1" : subIndex, "n"},
                                     {"PriorIndex", "0", "n"}};
    // The cancel columns are added only for a cancellation, so they stay unset in the row of any
    // other status.
    if (word == "cancelled") {
        row.push_back({"cancel", "T"});
        row.push_back({"cancelremarks", sCancelRemarks});
        row.push_back({"cancelledby", sCancelledBy});
        row.push_back({"cancelledon", sCancelledOn, "d"});
    }
    auto q = NewXDS();
    known_.initiators.clear();  // a make's status row holds the record id the initiator look-up reads
    pegimpl::InsertRow(*q, "QoActiveTaskStatus", row);
    // A skipped or cancelled task leaves the form's process status and the parameter list as they
    // were; any other status updates both.
    if (word != "skipped" && word != "cancelled") {
        UpdatePEGStatusInQoPegTransTable(rows, status);
        AddRecToQoActiveTaskParams(rows, tid, status);
    }
    return tid;
}

// Keeps one row per process and key value in the form's own status table, updating it when present
// and inserting it otherwise. The row therefore shows the latest status reported, not a history.
void TQoPEG::UpdatePEGStatusInQoPegTransTable(TXDS* rows, const std::string& status) {
    if (!rows || rows->isempty()) return;
    const std::string table = "qopeg_" + TransType;
    // TransType becomes part of SQL text here, so the whole name must be a plain identifier before
    // any statement is built with it.
    if (!qosql::IsIdentifier(table)) {
        LogError("UpdatePEGStatusInQoPegTransTable", "invalid status table name");
        return;
    }
    const std::string kind = SqlDialect(Kind());
    auto q = NewXDS();
    std::string failure;
    // The table is made on first use. Without it there is nowhere to write, so the failure is
    // logged and the method ends without raising.
    if (!pegimpl::EnsureStatusTable(
            Dbm(), *q, kind, table, [this](const std::string& line) { Trace(line); }, failure)) {
        LogError("UpdatePEGStatusInQoPegTransTable", failure);
        return;
    }
    Trace("Adding recrod to UpdatePEGStatusInQoPegTransTable");
    const std::string processName = Col(*rows, "ProcessName"), taskName = Col(*rows, "TaskName");
    const std::string keyValue = FieldValue(Col(*rows, "KeyField"));
    const std::string word = LowerCase(status);
    // Code 0 is the default for any status other than the two tested below: "Approved" gives 1,
    // "Rejected" gives 2, and "Returned" stays at 0 with the in-progress text.
    std::string code = "0", text = processName + " process is in progress.";
    if (word == "approved") {
        code = "1";
        text = "Task " + taskName + " is approved by " + G().username + ".";
    } else if (word == "rejected") {
        code = "2";
        text = "Task " + taskName + " is rejected by " + G().username + ".";
    }
    const std::vector<pegimpl::Bound> key{{processName}, {keyValue}};
    std::string held;
    // Looks up by the exact process name and key value, the same condition the update uses, so a
    // row found here is the row updated there.
    const bool found = pegimpl::FirstValue(
        *q, "select ProcessName from " + table + " where ProcessName = :p and KeyValue = :v", key,
        "ProcessName", held);
    const std::string stamp = GetPEGTaskEventDateTime(), recordId = pegimpl::IdText(LastSavedRecordId);
    if (found) {
        Bind(*q,
             "update " + table +
                 " set EventDateTime = :e, Transid = :t, Recordid = :r, Status = :s, StatusText = :x where "
                 "ProcessName = :p and KeyValue = :v",
             {{stamp}, {TransType}, {recordId, "n"}, {code, "n"}, {text}, {processName}, {keyValue}});
        q->execsql();
        q->close();
    } else {
        pegimpl::InsertRow(*q, table,
                           {{"EventDateTime", stamp},
                            {"Transid", TransType},
                            {"ProcessName", processName},
                            {"KeyValue", keyValue},
                            {"Recordid", recordId, "n"},
                            {"Status", code, "n"},
                            {"StatusText", text}});
    }
}

// Adds a line to the timeline table named for the process. It has a catch of its own, so a failing
// timeline is logged and does not stop the caller.
void TQoPEG::AddRecToQoProcess(TXDS* rows, const std::string& taskId, const std::string& status) {
    try {
        if (!rows || rows->isempty()) return;
        Trace("Adding recrod to AddRecToQoProcess");
        const std::string processName = Col(*rows, "ProcessName"), taskName = Col(*rows, "TaskName"),
                          taskType = Col(*rows, "TaskType"), keyField = Col(*rows, "KeyField"),
                          indexNo = Col(*rows, "IndexNo");
        const std::string keyValue = FieldValue(keyField);
        const std::string table = GetProcessTable(processName);
        // A process without a table simply has no timeline. GetProcessTable also returns an empty
        // name after an error, so that case ends here too.
        if (Trim(table).empty()) {
            Trace("Process Table name not defined in the process master.");
            return;
        }
        // The name comes from data and is joined into the insert, so it must have the form of a
        // table name.
        if (!qosql::IsTableName(table)) {
            LogError("AddRecToQoProcess", "invalid process table name");
            return;
        }
        std::string tid = taskId;
        // Same order as in AddRecToQoActiveTaskStatus: the given id, then the open task's, then a
        // new one.
        if (tid.empty()) tid = GetTaskId(TransType, processName, taskName, taskType, keyValue, indexNo);
        if (tid.empty()) tid = NewId();
        const std::string title = Col(*rows, "TimelineTitle");
        // Icon and title arrive as one string parted by $#$. For "ok.png$#$Leave request" part 1
        // fills displayicon and part 2 displaytitle.
        const std::string display = GetDisplayTextDetails(tid);
        TGeneralFunctions& g = G();
        auto q = NewXDS();
        pegimpl::InsertRow(*q, table,
                           {{"EventDateTime", GetPEGTaskEventDateTime()},
                            {"TaskId", tid},
                            {"Transid", TransType},
                            {"ProcessName", processName},
                            {"TaskName", taskName},
                            {"KeyValue", keyValue},
                            {"TaskStatus", status},
                            {"TaskType", taskType},
                            {"UserName", g.username},
                            {"NextTask", ""},
                            {"displayicon", g.GetNthString(display, 1, "$#$")},
                            {"displaytitle", g.GetNthString(display, 2, "$#$")},
                            {"RecordId", pegimpl::IdText(LastSavedRecordId), "n"},
                            {"KeyField", keyField},
                            {"IndexNo", indexNo, "n"},
                            {"TimelineTitle", title}});
    } catch (const std::exception& e) {
        LogError("AddRecToQoProcess", e.what());
    }
}

// Matches the caption without regard to case and returns an empty string when no process has it.
std::string pegimpl::ProcessTableOf(TXDS& q, const std::string& lower, const std::string& processName) {
    std::string result;
    FirstValue(q,
               "Select ProcessTable from qopdef_peg_processmaster where " + lower + "(caption) = :scaption",
               {{LowerCase(processName)}}, "ProcessTable", result);
    return result;
}

// Returns an empty string only when the task has no row. A row with both texts empty still gives
// the bare separator $#$, so callers can split the result either way.
std::string pegimpl::DisplayTextOf(TXDS& q, const std::string& lower, const std::string& taskId) {
    std::string result;
    Bind(q, "Select displayicon,displaytitle from qoactivetasks where " + lower + "(taskid) = :TaskId",
         {{LowerCase(taskId)}});
    q.open();
    if (!q.isempty()) result = Col(q, "displayicon") + "$#$" + Col(q, "displaytitle");
    q.close();
    return result;
}

// Remembers the texts of a task just inserted, so that GetDisplayTextDetails can answer without a
// query. It works only while a start is running, as the memory is dropped when the start ends.
void TQoPEG::KnowDisplayTexts(const std::string& taskId, const std::vector<pegimpl::Column>& row) {
    if (!known_.active) return;
    const std::string* icon = nullptr;
    const std::string* title = nullptr;
    for (const pegimpl::Column& c : row) {
        // The names must match the spelling TaskSettingColumns and TaskDisplayTextColumns give the
        // row; a changed letter case there would stop the texts from being remembered.
        if (c.name == "DisplayIcon") icon = &c.value;
        if (c.name == "DisplayTitle") title = &c.value;
    }
    // Within the columns' widths (displayicon 100, displaytitle 500) the row holds the texts as given.
    if (icon && title && icon->size() <= 100 && title->size() <= 500 && pegimpl::PlainAscii(*icon) &&
        pegimpl::PlainAscii(*title) && pegimpl::PlainAscii(taskId))
        known_.display[LowerCase(taskId)] = *icon + "$#$" + *title;
}

std::string TQoPEG::GetProcessTable(const std::string& processName) {
    try {
        return pegimpl::ProcessTableOf(*NewXDS(), Lower(), processName);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetProcessTable ") + e.what());
        return {};
    }
}

std::string TQoPEG::GetDisplayTextDetails(const std::string& taskId) {
    // Memory is asked first, under the lowered id that KnowDisplayTexts stores; a miss falls
    // through to the query.
    if (known_.active) {
        const auto it = known_.display.find(LowerCase(taskId));
        if (it != known_.display.end()) return it->second;
    }
    try {
        return pegimpl::DisplayTextOf(*NewXDS(), Lower(), taskId);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetDisplayTextDetails ") + e.what());
        return {};
    }
}

// Writes a "cancelled" status row for each open task of the current record. The rows in
// QoActiveTasks stay; having a status row is what closes them.
void TQoPEG::CancelPEGActiveTasks() {
    Trace("CancelPEGActiveTasks starts...");
    try {
        std::unique_ptr<TXDS> defs = Provider().CheckQoProcessDef(TransType, "");
        if (!defs || defs->isempty()) return;
        // Only the existence of a process mattered, so the dataset is given up before further
        // statements run.
        defs.reset();
        const std::string keyField = GetKeyField();
        if (Trim(keyField).empty()) {
            Trace("Invalid KeyField.");
            return;
        }
        const std::string keyValue = FieldValue(keyField);
        auto q = NewXDS();
        // Set before opening, because the loop looks up and inserts through other datasets while
        // this result is still being walked.
        q->setbuffered(true);
        Bind(*q, qopegsql::CancelOpenTasksSQL(SqlDialect(Kind()), Lower()),
             {{LowerCase(TransType)}, {LowerCase(keyField)}, {LowerCase(keyValue)}});
        q->open();
        // The dataset itself serves as the row source, standing on the current task, so name, type
        // and index come from the task row. The id is passed along, which spares the open-task
        // look-up.
        for (; !q->eof(); q->next()) AddRecToQoActiveTaskStatus(q.get(), Col(*q, "TaskId"), "cancelled");
        q->close();
    } catch (const std::exception& e) {
        // An error ends the loop at the failing task. It is logged and not raised, so the caller
        // goes on.
        LogError("CancelPEGActiveTasks", e.what());
    }
    Trace("CancelPEGActiveTasks ends.");
}
