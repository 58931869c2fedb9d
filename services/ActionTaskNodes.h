#pragma once
// What the form data object's action and script event handlers read from the action engine: the task
// nodes of an action definition (set-value triples, key values, post values, grid-import map entries) and
// the text arguments of the script events (set-value entries, key values), with the record finder's
// conditions and the delimited-line column reader. Pure text work: nothing here touches a session.
#include <functional>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "platform/Xml.h"

namespace actiontasks {

// The column'th field of line (columns counted from 1); empty when the line has fewer or column < 1.
// Only a one-character separator can match; quotes have no meaning.
std::string GetCSVColumn(const std::string& line, const std::string& separator, int column);

// One set-value entry as written: field name, value and row text.
struct TSetValueEntry {
    std::string name, value, row;
};
// The children of a set-value task node, three at a time. incompleteAt: the index of the child the last,
// incomplete triple lacks (-1 when the count is a multiple of three).
struct TSetValueTriples {
    std::vector<TSetValueEntry> triples;
    int incompleteAt = -1;
};
TSetValueTriples ReadSetValueTriples(const platform::TXMLNode& n);
// The entries of a script's set-value list ("name=value=row|..."), in the order they are processed
// (the last entry first); blanks and control characters end entries outside double quotes.
std::vector<TSetValueEntry> ReadScriptSetValues(const std::string& fieldValues);

// A key value as read: a name (maybe "form.field") and a value (maybe ":variable").
struct TKeyValue {
    std::string name, value;
};
// The "n" and "v" attributes of a node's child elements.
std::vector<TKeyValue> ReadKeyValues(const platform::TXMLNode& n);
// The entries of a script's key list ("name=value~..."); an entry without "=" adds nothing. Values are
// trimmed.
std::vector<TKeyValue> ReadScriptKeyValues(const std::string& fieldValues);

// One key of the record finder's condition: a column, its SQL value and whether it is compared as text.
struct TLookupKey {
    std::string column, value;
    bool character = false;
};
struct TLookupForm {
    std::string form;          // keys qualified with another form are skipped
    std::string primaryTable;  // "recordid" stands for <primaryTable>id
    // The SQL literal of a ":" variable; whether a column is a character field of the form.
    std::function<std::string(const std::string& variable)> variableLiteral;
    std::function<bool(const std::string& column)> isCharacter;
};
// The keys of the finder for form f, in order; a key with an empty value is left out. A name that is no
// plain column name raises "Key <name> is not a field name".
std::vector<TLookupKey> LookupKeys(const std::vector<TKeyValue>& values, const TLookupForm& f);
// "a = v and b = w".
std::string LookupCondition(const std::vector<TLookupKey>& keys);
// The retry's condition: character keys compared with LIKE on their text ("%", "_" and the escape
// character "!" escaped), the others as in LookupCondition.
std::string RetryCondition(const std::vector<TLookupKey>& keys);

// A post task node: the target form and its field values.
struct TPostTask {
    std::string form;
    std::vector<TKeyValue> values;
};
TPostTask ReadPostTask(const platform::TXMLNode& n);

// One grid-import map entry ("target=source"): the field (first comma item of the target) and the source
// ("col_<n>" or "+<expression>"), both trimmed.
struct TGridMapEntry {
    std::string field, source;
};
TGridMapEntry ReadGridMapEntry(const std::string& entry);
// The column number of a "col_<n>" source (its text from the fifth character on); raises for others.
int GridMapColumn(const std::string& source);

}  // namespace actiontasks
