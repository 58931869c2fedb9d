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

// numeric(n) for MS SQL and MySQL, number(n) for the other kinds.
inline std::string Number(const std::string& kind, int n) {
    return (MsOrMy(kind) ? "numeric(" : "number(") + std::to_string(n) + ")";
}

// datetime for MS SQL and MySQL, date for the other kinds.
inline std::string Date(const std::string& kind) {
    return MsOrMy(kind) ? "datetime" : "date";
}

// The long text: varchar(max) on MS SQL, text on MySQL, Nclob on the other kinds.
inline std::string LongText(const std::string& kind) {
    return kind == "ms sql" ? "varchar(max)" : kind == "mysql" ? "text" : "Nclob";
}

// The login audit table qoaudit in its two generations (the second with mac and nologout).
inline std::string QoAuditTable(const std::string& k, int generation) {
    return "create table qoaudit (sessionid " + Chars(k, 30) + " primary key, username " + Chars(k, 50) +
           ", logintime " + Date(k) + ", status " + Chars(k, 20) + ", reason " + Chars(k, 150) + ", ip " +
           Chars(k, 20) + (generation == 2 ? ", mac " + Chars(k, 20) : "") + ", other " + Chars(k, 200) +
           ", logouttime " + Date(k) + (generation == 2 ? ", nologout " + Chars(k, 1) : "") + ")";
}

}  // namespace steptext
