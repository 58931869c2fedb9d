// Database kinds and the SQL dialect each one is written in.
#include "foundation/DbKinds.h"

#include "platform/Strings.h"

std::string SqlDialect(std::string_view kind) {
    std::string k = platform::LowerCase(kind);
    return k == "mariadb" ? std::string("mysql") : k;
}

bool IsMySqlDialect(std::string_view kind) {
    // SqlDialect(kind) == "mysql", without making the lower-cased copy
    return platform::SameText(kind, "mysql") || platform::SameText(kind, "mariadb");
}
