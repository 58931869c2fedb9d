#pragma once
// A dataset's connection record and session object on the PostgreSQL or MariaDB test server, for the
// dataset benchmarks.
#include <string>

#include "data/uXDS.h"
#include "tests/support/DbTestSupport.h"

namespace xdsbench {

// The connection parameters of the server ("pg" or "mariadb"); false when it is not running.
inline bool Env(const char* server, db::ConnectParams& p) {
    const auto settings = testsupport::ServerFromEnv(server);
    if (!settings) return false;
    p = std::string(server) == "pg" ? testsupport::PgParams(*settings)
                                    : testsupport::AdminParams(*settings, "mariadb");
    return true;
}

struct Session {
    TConnection record;
    TGeneralFunctions gf;
    bool ok = false;
    explicit Session(const char* server = "pg") {
        db::ConnectParams p;
        if (!Env(server, p)) return;
        const bool pg = std::string(server) == "pg";
        record.ConnectionName = "bench";
        record.Driver = "dbx";
        record.DbType = pg ? "postgre" : "mariadb";
        record.dbx = db::CreateConnection("dbx", record.DbType);
        record.dbx->Connect(p);
        gf.DbDateString = pg ? "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')"
                             : "str_to_date(':value','%d/%m/%Y %H:%i:%s')";
        gf.dbdateformat = "dd/mm/yyyy hh:nn:ss";
        ok = true;
    }
};

}  // namespace xdsbench
