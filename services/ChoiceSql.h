#pragma once
// The text work on a select field's choice query and a client's pick-list query: the search condition
// added to the where clause, the source table and column read from the query text, the dynamic-filter
// markers, and the value macros in braces.
//
// No value of a client or a form ever changes what a statement does: search texts go in as bound
// parameters; a macro's value goes in as a literal of its type: character values quoted with their
// quotes doubled (only the content when the macro already stands inside a quoted literal of the text),
// numbers only when they read as numbers, dates through the session's date expression. Names taken
// from a query or a definition are checked to be identifiers before they reach a condition.
#include <functional>
#include <string>
#include <vector>

#include "platform/Xml.h"

namespace choicesql {

using TTraceFn = std::function<void(const std::string&)>;

// Adds cond (a condition ending in "and" and a blank) to the first where clause outside parentheses,
// or, without a where, a where clause to every select block before its group by or order by.
std::string ChangeWhereCondition(const std::string& sql, const std::string& cond, const TTraceFn& trace = {});

// Where a choice query's display column comes from.
struct TSource {
    std::string table, field;
    bool dynamicFilter = false;  // the query carries a dynamic-filter marker: it is searched by markers
};
// Reads the searched table and column from the query text and the field's source column and table.
TSource AnalyseSource(const std::string& sql, const std::string& sourceField, const std::string& sourceTable,
                      const TTraceFn& trace = {});

// The condition words of a choice search, as the client sends them (trimmed, lower-cased).
enum class TCondKind { Like, Between, Operator };
// The kind of cond: "starts with", "ends with", "contains" or empty are Like, "between" Between, one of
// "=", "<>", "!=", "<", "<=", ">", ">=", "like" Operator. With strict set any other cond raises
// "Invalid search condition <cond>"; without it, it counts as empty (Like).
TCondKind ClassifyCond(const std::string& cond, bool strict);
// A search text inside a like pattern: its backslashes doubled, so that they match themselves under the
// escape clause kLikeEscape that every like condition here carries ("%" and "_" stay wildcards).
std::string LikeEscaped(const std::string& value);
inline constexpr const char* kLikeEscape = " escape '\\'";
// The like pattern of a search text for a Like cond ("starts with": v%, "ends with": %v, else %v%).
std::string LikePattern(const std::string& cond, const std::string& value);

// A column written in a condition: an identifier, or identifiers joined by dots; raises otherwise.
const std::string& CheckedColumn(const std::string& name);

// Replaces every "{dynamicfilter...}" marker (found ignoring case, up to its next "}") from the first:
// the k-th (from 1) by " where " + condition(k, marker) when the text holds no "where" at that moment,
// else by " and " + condition(k, marker). A marker without a closing brace ends the scan.
std::string ReplaceDynamicFilterMarkers(const std::string& sql,
                                        const std::function<std::string(int, const std::string&)>& condition);
// The condition of a dynamic filter on col (checked to be a column name), with L the dialect's lower-case
// function: L(col) like, between or an operator against L( :qop_dynamicfilter ) (and qop_dynamicfilter2).
std::string DynamicFilterCondition(const std::string& L, const std::string& col, TCondKind kind,
                                   const std::string& cond);

// What a macro's value becomes in the text.
enum class TMacroType { Text, Number, Date };
struct TMacroValue {
    TMacroType type = TMacroType::Text;
    std::vector<std::string> items;  // one item; a list macro's items (an empty list gives '' or 0)
    bool list = false;
    std::string dateExpression;  // for dates: the session's expression with ":value" for the date text
};
// A macro's literal. `inQuotes`: the macro stands inside a quoted literal of the text, so only the
// literal's content is written. Numbers must read as numbers (raises "'x' is not a valid floating point
// value"); dates are given as their database text already.
std::string MacroLiteral(const TMacroValue& v, bool inQuotes);
// True when position `at` of sql lies inside a single-quoted literal; raises when it lies inside a name
// quoted with double quotes or backquotes (no value may stand there).
bool InsideQuotes(const std::string& sql, size_t at);

// Replaces each "{name}" from left to right by the literal of lookup(name) (name trimmed, "*" kept at
// its end for list macros); inserted text is never searched again. A "{" without a "}" after it raises
// EDatabaseError "Invalid SQL" when strictBraces is set, else ends the scan.
std::string ReplaceBraceMacros(const std::string& sql,
                               const std::function<TMacroValue(const std::string&)>& lookup,
                               bool strictBraces);

// The names of a field's dependent fields (letter "f") in its dependency node: a comma list of items,
// each a type letter and a name, or child elements named by the letter holding comma lists of names.
std::vector<std::string> DependentFieldNames(const platform::TXMLNode& a58);

}  // namespace choicesql
