#pragma once
// Helpers shared by the units of the process engine.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/uXDS.h"

class TDBManager;
class TPublishToRMQ;
class TStructDef;

namespace pegimpl {

// One bound value of a statement: its text and its type letter ("c" text, "n" number, "d" date).
struct Bound {
    std::string value;
    std::string type = "c";
};

// Sets the statement and binds the values in the order of their placeholders.
void Bind(TXDS& q, const std::string& sql, const std::vector<Bound>& values);

// Runs the query and answers whether it gave a row; `out` is that row's `column` (empty without one).
bool FirstValue(TXDS& q, const std::string& sql, const std::vector<Bound>& values, const char* column,
                std::string& out);

// One column of a row to insert; a number or date column with an empty value is left out.
struct Column {
    std::string name, value;
    std::string type = "c";
};

// "insert into table (...) values (:p1, ...)" with every value bound.
void InsertRow(TXDS& q, const std::string& table, const std::vector<Column>& columns);

// "select" of the acted tasks of a process instance: every task column, the status row's taskstatus,
// statustext, username as actuser and eventdatetime as acteventdatetime (so that the row's EventDateTime
// stays the task's), from QoActiveTasks a joined with its process master p and its status rows s, up to
// and with "where ".
std::string ActedTasksSelect(const std::string& lower);

// Makes the status table of a form (kind: the SQL dialect) when it is missing, without ending an open
// transaction; false (with the failure text) when the creation failed. Traces "Firing SQL ..." lines.
bool EnsureStatusTable(TDBManager& dbm, TXDS& q, const std::string& kind, const std::string& table,
                       const std::function<void(const std::string&)>& trace, std::string& failure);

// ProcessTable of the process master row captioned `processName` (compared in lower case); "" without one.
std::string ProcessTableOf(TXDS& q, const std::string& lower, const std::string& processName);
// displayicon + "$#$" + displaytitle of the task's row; "" without one.
std::string DisplayTextOf(TXDS& q, const std::string& lower, const std::string& taskId);
// The earliest stamp of the record's make task at IndexNo 1; "" without one.
std::string TransInitStampOf(TXDS& q, const std::string& processName, const std::string& keyValue);
// TaskParams of the task's definition row (fromDefinition) or of the latest QoActiveTaskParams row of the
// process and key value; "" without one (`found`, when given, tells whether there was one).
std::string TaskParamsOf(TXDS& q, const std::string& lower, const std::string& processName,
                         const std::string& taskName, const std::string& keyValue, const std::string& transid,
                         bool fromDefinition, bool* found = nullptr);

// A queue message of one task event for the form `def`, its task and flags set (no script jobs); the
// caller sets how it evaluates (parser or expression callback) and its process-version flags.
std::unique_ptr<TPublishToRMQ> TaskMessage(TStructDef* def, const std::string& taskId,
                                           const std::string& transId, const std::string& processName,
                                           const std::string& taskName, const std::string& keyField,
                                           const std::string& keyValue, bool remind, bool escalate,
                                           bool notification, bool useBusinessDateLogic);

// The actor filter of an actor whose assignment condition is 3: the group-filter texts of the actor read
// with one bound query and taken apart in C++ (alike on every kind); `value` gives the value of a field
// reference (form, ".", marker, field) with its form part and its field part; references without a "."
// are left out. Traces "GetActorFilter SQL-1 : " and one "reference=value" line per pair.
std::string ActorFilterOf(TXDS& q, const std::string& actor,
                          const std::function<std::string(const std::string& ref, const std::string& form,
                                                          const std::string& field)>& value,
                          const std::function<void(const std::string&)>& trace);
// The reporting manager (skipLevel: the manager's manager) of a user from qousers.reportingto; false
// without one.
bool ReportingManagerOf(TXDS& q, const std::string& lower, const std::string& user, bool skipLevel,
                        std::string& out);
// Stores a long text in one column of the row whose keyColumn is keyValue (both bound).
void UpdateMemo(TXDS& q, const std::string& column, const std::string& table, const std::string& keyColumn,
                const std::string& keyValue, const std::string& text);

// A display-content text made ready for its parameters: trimmed, a carriage return and line feed after
// each line.
std::string ContentLines(const std::string& text);

// The group look-ups of the parallel tasks of a record (its key value): the group index of a task's latest
// row ("" without one); the names of the record's other tasks in a group; whether a task of those names is
// open (no status row); the index of the group's latest row (the higher index on a tie; the group index
// without a row).
std::string GroupIndexOf(TXDS& q, const std::string& kind, const std::string& lower,
                         const std::string& processName, const std::string& taskName,
                         const std::string& transid, const std::string& keyValue);
std::vector<std::string> GroupTaskNamesOf(TXDS& q, const std::string& lower, const std::string& processName,
                                          const std::string& taskName, const std::string& keyValue,
                                          const std::string& groupIndex);
bool AnyOpenTaskOf(TXDS& q, const std::string& lower, const std::string& processName,
                   const std::string& keyValue, const std::vector<std::string>& names);
std::string GroupMaxIndexOf(TXDS& q, const std::string& kind, const std::string& lower,
                            const std::string& processName, const std::string& keyValue,
                            const std::string& groupIndex);

// The command rows of a process set ("if", "else if", "else", "end", "break") as a small script: `exec`
// tells whether the rows of the current branch apply, `matched` whether a branch of the current chain was
// taken, `stop` that a "break" ended the walk. One pair serves the whole walk (no nested blocks).
struct ScriptState {
    bool exec = true, matched = false, stop = false;
    // Applies a command row (`holds` evaluates its condition, asked only when needed); false for a task
    // row, which changes nothing.
    bool Command(const std::string& command, const std::function<bool()>& holds);
};

// The columns every task row takes alike from its source row (a definition row, or the earlier task row
// it copies), so that the writers of the core and of the task actions never differ in them:
// the head (stamp, new id, names, type, description, index, sub-index "1" when empty); the settings copied as
// they stand (escalation, reminder, buttons, reasons, filters, ...); the display texts passed through
// `fill`; and a definition's comment settings as the task's comment columns.
void TaskHeadColumns(TXDS& r, const std::string& stamp, const std::string& taskId, std::vector<Column>& row);
void TaskSettingColumns(TXDS& r, std::vector<Column>& row);
void TaskDisplayTextColumns(TXDS& r, const std::function<std::string(const std::string&)>& fill,
                            std::vector<Column>& row);
void TaskCommentColumns(TXDS& def, std::vector<Column>& row);

// What the assignment of a definition row looks up: the acting user, the on-behalf user and the initiator;
// a user's manager (skipLevel: the manager's manager), an actor's filter, the values of a role's map
// fields, a form field's value and the parser's value of a name (empty without a parser).
struct AssignmentLookups {
    std::string user, onBehalf, initiator;
    std::function<std::string(const std::string& user, bool skipLevel)> manager;
    std::function<std::string(const std::string& actor)> actorFilter;
    std::function<std::string(const std::string& mapField)> mapValues;
    std::function<std::string(const std::string& field)> fieldValue;
    std::function<std::string(const std::string& name)> variable;
};
// The assignee columns of the definition row by its assigntoflg (the flag itself not written): ToUser
// (with Grouped "T" when it names someone: "1" reporting manager, "4" form field, "5" fixed user, "6"
// skip-level manager, "7" the acting user), AssignToActor and ActorFilter ("2"), or AssignToRole and
// MapFieldValue ("3"); other kinds write no assignee.
void AssignmentColumns(TXDS& def, const std::string& processName, const std::string& taskName,
                       const AssignmentLookups& l, std::vector<Column>& row);

// The whole-number text of a record id.
std::string IdText(double id);

// Whether every byte of the text is ASCII (lower() on the server and LowerCase agree on it, and every
// server character set stores it as given).
inline bool PlainAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The 1-based number of the dataset's current row (rows are read through its driver query).
inline int64_t RowNumber(TXDS& q) {
    return q.Query() ? q.Query()->RecNo() + 1 : 0;
}

// The column of the dataset's current row as text (raises when the column is absent).
inline std::string Col(TXDS& q, const char* name) {
    return q.fieldbyname(name).AsString();
}

}  // namespace pegimpl
