#pragma once
// Helpers shared by the units of the process engine.
#include <string>
#include <utility>
#include <vector>

#include "data/uXDS.h"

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

// The whole-number text of a record id.
std::string IdText(double id);

// The column of the dataset's current row as text (raises when the column is absent).
inline std::string Col(TXDS& q, const char* name) {
    return q.fieldbyname(name).AsString();
}

}  // namespace pegimpl
