#pragma once
// The row copy shared by the "save as" of forms and iviews: each step reads the designer rows of the old
// name and writes every row again under the new one, with fresh record ids and the bookkeeping columns
// of a new row.
#include <functional>
#include <string>

#include "data/uXDS.h"

class TQoProvider;
class TDBManager;

namespace rowcopy {

// The columns a step copies unchanged: names separated by blanks, ":n" marking a number. An empty value
// of a numeric column goes as a number (no value), not as an empty text.
void SubmitCopied(TXDS& from, TXDS& to, const char* columns);

// The bookkeeping columns of a copied row, with sourceid "0" where the caller asks for it; one reading
// of the server's time for both dates.
void SubmitStamp(TDBManager& dbm, TXDS& out, bool sourceid);

// A new record id as plain integer digits.
std::string FreshId(TDBManager& dbm);

// "select * from " + table + " where " + lower(column) = the old name lower-cased, then `more`.
std::string SourceRows(const TQoProvider& qop, const std::string& table, const std::string& column,
                       const std::string& oldName, const std::string& more = "");

// What one copy step reads and how it writes each row.
struct CopyStep {
    const char* name;    // the step, for its error text
    std::string table;   // written table
    std::string select;  // the source rows
    const char* copied;  // columns copied unchanged
    bool firstOnly = false;
    // Submits the columns that do not come from the row and answers the write's where text.
    std::function<std::string(TXDS& row, TXDS& out)> write;
    // After each written row.
    std::function<void(TXDS& row)> after;
};

// Runs one copy step: reads its rows through `reader` and writes each through `writer`; both are closed
// when it ends. A failure is traced and raised as "Error in " + the step's name + " - " + the message.
void Run(TQoProvider& qop, TXDS& writer, TXDS& reader, const CopyStep& step);

}  // namespace rowcopy
