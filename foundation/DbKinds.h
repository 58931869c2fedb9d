#pragma once
// Database kinds and the SQL dialect each one is written in. A session carries its kind ("oracle",
// "ms sql", "mysql", "mariadb", "postgre", "access"); a builder that branches on the kind asks for the
// dialect, so MariaDB takes the "mysql" branch wherever a builder has none of its own for it.
#include <string>
#include <string_view>

// The dialect whose SQL serves `kind`, lower case: "mariadb" gives "mysql", every other kind itself.
std::string SqlDialect(std::string_view kind);
// Whether `kind` speaks the MySQL dialect ("mysql" or "mariadb", in any letter case).
bool IsMySqlDialect(std::string_view kind);
