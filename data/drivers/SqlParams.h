#pragma once
// The one scanner of `:name` parameters in SQL text, shared by every driver and the datasets.
//
// A parameter is ":" followed by letters, digits and "_". Nothing inside quoted literals ('...' with ''
// doubling, PostgreSQL E'...' and $tag$...$tag$), quoted identifiers ("...", MySQL `...`, MS SQL and Access
// [...]) or comments (-- to the end of the line, /* ... */) is a parameter. "::" is never a parameter: a
// PostgreSQL server gets it unchanged (a cast); every other kind gets one ":" (as in "@rownum ::= 0").
#include <string>
#include <string_view>
#include <vector>

namespace db {

enum class PlaceholderStyle {
    Named,     // placeholders stay ":name"
    Dollar,    // "$1", "$2", ... one number per occurrence (libpq)
    Question,  // "?" per occurrence (MariaDB prepared statements, ODBC)
};

struct ParsedSql {
    std::string text;                // the statement for the server
    std::vector<std::string> names;  // one entry per placeholder occurrence, in order, spelt as written
    bool changed = false;            // text differs from the statement given
};

// `kind` is the database kind ("postgre", "mysql", "mariadb", "ms sql", "access", "oracle"). With
// `textOnlyWhenChanged`, text stays empty when the server gets the statement as given (changed false), so
// that a large statement is not copied.
ParsedSql ParseSql(std::string_view sql, std::string_view kind, PlaceholderStyle style,
                   bool textOnlyWhenChanged = false);

// The parameter names of a statement, one per occurrence, in order of appearance.
std::vector<std::string> ParamNames(std::string_view sql, std::string_view kind);

// The same names, each once (compared ignoring ASCII case), in order of first appearance.
std::vector<std::string> UniqueParamNames(std::string_view sql, std::string_view kind);

}  // namespace db
