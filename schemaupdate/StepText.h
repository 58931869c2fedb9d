#pragma once
// Text pieces the schema steps share: the steps write MS SQL and MySQL alike and give every other kind the
// Oracle forms.
#include <string>

namespace steptext {

// The kind is "ms sql" or "mysql".
inline bool MsOrMy(const std::string& kind) {
    return kind == "ms sql" || kind == "mysql";
}

// varchar(n) for MS SQL and MySQL, varchar2(n) for the other kinds.
inline std::string Chars(const std::string& kind, int n) {
    return (MsOrMy(kind) ? "varchar(" : "varchar2(") + std::to_string(n) + ")";
}

}  // namespace steptext
