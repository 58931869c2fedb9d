// Record and task look-ups of the task actions: the record id a process belongs to, the current task
// of a step, and the save payload of a task's form with the record id filled in.
#include "services/uQoPEGActions.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;

namespace {

// A list of names separated by ","; each item passes `item` after trimming.
bool NameList(const std::string& text, bool (*item)(const std::string&)) {
    // One item that fails refuses the whole list, and blank text is refused as well; a caller with
    // an optional list has to test for blank first.
    const std::vector<std::string> items = SplitString(text, ",");
    return !Trim(text).empty() && std::all_of(items.begin(), items.end(),
                                              [&](const std::string& entry) { return item(Trim(entry)); });
}

// Accepts a column name alone or followed by asc or desc in any letter case: "EventDateTime desc"
// passes, while three words such as "a desc b" do not.
bool OrderItem(const std::string& item) {
    const std::vector<std::string> words = SplitString(item, " ");
    std::vector<std::string> parts;
    // Repeated blanks between the words give empty pieces, which are dropped so that they don't
    // count as words.
    for (const std::string& w : words)
        if (!w.empty()) parts.push_back(w);
    return (parts.size() == 1 ||
            (parts.size() == 2 && (SameText(parts[1], "asc") || SameText(parts[1], "desc")))) &&
           qosql::IsIdentifier(parts[0]);
}

// "*" is allowed here for the select list only; OrderItem has no such exception.
bool ColumnItem(const std::string& item) {
    return item == "*" || qosql::IsIdentifier(item);
}

// The select of a look-up with its bound conditions; raises for a table, column or order that is no name.
std::string LookupSelect(const std::string& lower, const std::string& table, const std::string& fields,
                         const std::vector<TQoPEGActions::TColumnCondition>& where,
                         const std::string& orderBy, std::vector<pegimpl::Bound>& values) {
    // Table, column and order names cannot be bound as values, so each is checked before it is
    // joined into the statement.
    if (!qosql::IsTableName(table)) throw Exception("Invalid table name '" + table + "'");
    if (!NameList(fields, ColumnItem)) throw Exception("Invalid column list '" + fields + "'");
    if (!Trim(orderBy).empty() && !NameList(orderBy, OrderItem))
        throw Exception("Invalid order '" + orderBy + "'");
    std::string sql = "select " + fields + " from " + table;
    for (size_t i = 0; i < where.size(); ++i) {
        const auto& c = where[i];
        if (!qosql::IsIdentifier(c.column)) throw Exception("Invalid column name '" + c.column + "'");
        // The marks count from 1 in the order of the conditions. A lower-case condition username =
        // "Bob" and a plain one status = "A" give "where lower(username) = :w1 and status = :w2"
        // (with lower as the function name) and the values "bob" and "A". Column and value must
        // both be lowered, or they would not meet.
        const std::string mark = ":w" + std::to_string(i + 1);
        sql += (i ? " and " : " where ") +
               (c.lowerCase ? lower + "(" + c.column + ") = " + mark : c.column + " = " + mark);
        values.push_back({c.lowerCase ? LowerCase(c.value) : c.value});
    }
    if (!Trim(orderBy).empty()) sql += " Order by " + orderBy;
    return sql;
}

}  // namespace

// Takes the id from the status row of the record's 'make' task. Process and form are compared
// without regard to letter case, the key value as given. An exception from the statement goes on
// to the caller.
std::string TQoPEGActions::GetRecID(const std::string& ProcessName, const std::string& Transid,
                                    const std::string& KeyValue) {
    Trace("GetRecID starts...");
    const std::string L = Lower();
    auto q = NewXDS();
    std::string result;
    pegimpl::FirstValue(*q,
                        "select RecordId from QoActiveTaskStatus where KeyValue = :v and " + L +
                            "(TaskType) = 'make' and " + L + "(ProcessName) = :p and " + L + "(Transid) = :t",
                        {{KeyValue}, {LowerCase(ProcessName)}, {LowerCase(Transid)}}, "RecordId", result);
    // No row and a blank stored id both become "0", the same answer as for a record not yet saved.
    if (Trim(result).empty()) result = "0";
    Trace("recordid " + result);
    Trace("GetRecID ends.");
    return result;
}

// Starts from a task id alone: the task's key value, process and form lead to the 'make' status
// row of the same record, whose id is returned, or "0" without one.
std::string TQoPEGActions::GetRecIDUsingTaskId(const std::string& TaskId) {
    Trace("GetRecIDUsingTaskId starts...");
    auto q = NewXDS();
    std::string result;
    pegimpl::FirstValue(*q,
                        "select a.recordid from qoactivetaskstatus a, qoactivetasks a2 where a2.taskid = :id "
                        "and " +
                            Lower() +
                            "(a.tasktype) = 'make' and a.keyvalue = a2.keyvalue and a.processname = "
                            "a2.processname and a.transid = a2.transid",
                        {{TaskId}}, "recordid", result);
    if (Trim(result).empty()) result = "0";
    Trace("GetRecIDUsingTaskId ends.");
    return result;
}

// Answers "0" when no task fits and also when the look-up fails, so a caller cannot tell the two
// apart.
std::string TQoPEGActions::GetCurrentTaskID(const std::string& ProcessName, const std::string& TaskName,
                                            const std::string& IndexNo, const std::string& Transid,
                                            const std::string& KeyValue) {
    Trace("GetCurrentTaskID starts...");
    std::string result = "0";
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        std::string id;
        // A task counts only if it has a status row other than 'skipped'; one without any status
        // row is not found. Of several, the earliest by event time is taken, and at equal time and
        // index the one with the highest sub-index.
        if (pegimpl::FirstValue(*q,
                                "select a.TaskId from QoActiveTasks a where " + L +
                                    "(a.ProcessName) = :p and " + L + "(a.TaskName) = :n and " + L +
                                    "(a.Transid) = :t and " + L +
                                    "(a.KeyValue) = :v and a.IndexNo = :i and exists(select 1 from "
                                    "QoActiveTaskStatus b where b.taskid = a.taskid and " +
                                    L +
                                    "(b.taskstatus) <> 'skipped') order by a.EventDateTime, a.IndexNo, "
                                    "a.SubIndexNo desc",
                                {{LowerCase(ProcessName)},
                                 {LowerCase(TaskName)},
                                 {LowerCase(Transid)},
                                 {LowerCase(KeyValue)},
                                 {IndexNo, "n"}},
                                "TaskId", id))
            result = id;
    } catch (const std::exception& e) {
        Trace(std::string("GetCurrentTaskID ") + e.what());
        result = "0";
    }
    Trace("GetCurrentTaskID ends.");
    return result;
}

// Builds the save payload from the request's savedata, with the given record id in its header and
// in its new rows. The request is taken by value because parts of it are moved out; a null request
// comes back unchanged.
TJSONValue TQoPEGActions::PrepareSaveFormPayLoad(TJSONValue RequestJSON, const std::string& Transid,
                                                 const std::string& RecordId) {
    if (RequestJSON.is_null()) return RequestJSON;
    TJSONValue saveData = TJSONValue::object();
    // A savedata that is missing or no object leaves an empty object, and the payload is built
    // from that.
    if (TJSONValue* s = FindPair(RequestJSON, "savedata"); s && s->is_object()) saveData = std::move(*s);
    // The sent record id is removed in every case, so with an empty RecordId the payload carries
    // none instead of the sender's.
    RemovePair(saveData, "recordid");
    if (!RecordId.empty()) AddPair(saveData, "recordid", RecordId);
    // The rows of a new record (text "0" between other members of the row) take the record id found.
    TJSONValue recdata;
    // The rows are changed in a copy, which is handed on as text; saveData keeps its own recdata
    // as received.
    if (const TJSONValue* r = FindPair(saveData, "recdata")) recdata = *r;
    if (recdata.is_array())
        for (TJSONValue& container : recdata) {
            if (!container.is_object()) continue;
            for (auto& [dc, rows] : container.items()) {
                (void)dc;
                if (!rows.is_array()) continue;
                for (TJSONValue& row : rows) {
                    // With fewer than three members, text cannot stand between two others. A row
                    // holding only text and one more member is therefore left alone, even when its
                    // text is "0".
                    if (!row.is_object() || row.size() < 3) continue;
                    auto text = row.find("text");
                    if (text == row.end() || text == row.begin() || std::next(text) == row.end()) continue;
                    if (text->is_string() && text->get<std::string>() == "0") *text = RecordId;
                }
            }
        }
    // Without recdata the literal text "null" is passed on, not an empty string.
    TJSONValue out =
        GetSaveFormPayLoad(std::move(saveData), Transid, recdata.is_null() ? "null" : JSONToString(recdata));
    // The request's deleted-row list goes on after the save data, so that the save removes those rows.
    if (TJSONValue* rows = FindPair(RequestJSON, "delrows")) out["delrows"] = std::move(*rows);
    return out;
}

// Counts by stepping through the selected rows. A failed look-up is traced and answers 0, just
// like a look-up that finds nothing.
int TQoPEGActions::GetDataRowCount(const std::string& TableName, const std::string& Fields,
                                   const std::vector<TColumnCondition>& Where, const std::string& OrderBy) {
    try {
        std::vector<pegimpl::Bound> values;
        const std::string sql = LookupSelect(Lower(), TableName, Fields, Where, OrderBy, values);
        auto q = OpenBound(sql, values);
        int count = 0;
        for (; !q->eof(); q->next()) ++count;
        return count;
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetDataRowCount ") + e.what());
        return 0;
    }
}

// Returns the column from the first row or, with AllRows, from all rows joined by commas.
std::string TQoPEGActions::GetFieldDataFromDB(const std::string& TableName, const std::string& FieldName,
                                              const std::vector<TColumnCondition>& Where,
                                              const std::string& OrderBy, bool AllRows) {
    std::string result;
    try {
        // LookupSelect would also accept a list or "*", but the value is read back by this one
        // name, so it must be a single column.
        if (!qosql::IsIdentifier(FieldName)) throw Exception("Invalid column name '" + FieldName + "'");
        std::vector<pegimpl::Bound> values;
        auto q = OpenBound(LookupSelect(Lower(), TableName, FieldName, Where, OrderBy, values), values);
        if (!AllRows) return q->isempty() ? std::string() : q->fieldbyname(FieldName).AsString();
        for (; !q->eof(); q->next()) {
            const std::string v = q->fieldbyname(FieldName).AsString();
            // Empty values are left out: "A", "" and "C" give "A,C", so positions in the result
            // don't match row numbers.
            if (!v.empty()) result += (result.empty() ? "" : ",") + v;
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetFieldDataFromDB ") + e.what());
    }
    // After an error this returns whatever was joined before it, which is empty text if the
    // statement itself failed.
    return result;
}
