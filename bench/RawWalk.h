#pragma once
// The raw side of the iview benchmarks: a connection by libpq or MariaDB Connector/C on the parameters our
// driver was given, and a walk of a whole result that reads every cell where the client library keeps it,
// as a hand-written reader does: its length and its first byte.
#include <libpq-fe.h>
#include <mysql.h>

#include <string>
#include <string_view>

#include "data/drivers/DbDriver.h"

namespace benchraw {

inline PGconn* ConnectPg(const db::ConnectParams& p) {
    const std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    return PQconnectdbParams(keys, vals, 0);
}

// Null when the server refuses the connection.
inline MYSQL* ConnectMaria(const db::ConnectParams& p) {
    MYSQL* m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m, p.host.c_str(), p.user.c_str(), p.password.c_str(), p.database.c_str(),
                            static_cast<unsigned>(p.port), nullptr, 0)) {
        mysql_close(m);
        return nullptr;
    }
    return m;
}

[[gnu::noinline]] inline size_t WalkPg(PGresult* r) {
    size_t total = 0;
    const int rows = PQntuples(r), cols = PQnfields(r);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const std::string_view v(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
            total += v.size() + (v.empty() ? 0 : static_cast<unsigned char>(v[0]));
        }
    return total;
}

[[gnu::noinline]] inline size_t WalkMaria(MYSQL_RES* r) {
    size_t total = 0;
    const unsigned cols = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const unsigned long* len = mysql_fetch_lengths(r);
        for (unsigned col = 0; col < cols; ++col)
            if (row[col]) total += len[col] + (len[col] == 0 ? 0 : static_cast<unsigned char>(row[col][0]));
    }
    return total;
}

}  // namespace benchraw
