#pragma once
// The raw side of a benchmark: statements sent one by one through libpq or MariaDB Connector/C, each in
// its own round trip, on the connection parameters our driver was given; a select's rows are fetched.
#include <libpq-fe.h>
#include <mysql.h>

#include <string>

#include "data/drivers/DbDriver.h"

namespace benchraw {

// Connects with `raw` ("postgre" working in `schema`, any other kind through Connector/C), hands `work` a
// function that sends one statement, and answers the first failure ("" when every statement went
// through; statements after a failure are not sent).
template <class Work>
std::string WithRawStatements(const std::string& kind, const db::ConnectParams& raw,
                              const std::string& schema, Work&& work) {
    std::string failure;
    if (kind == "postgre") {
        const std::string port = std::to_string(raw.port);
        const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char* vals[] = {raw.host.c_str(),     port.c_str(),         raw.user.c_str(),
                              raw.password.c_str(), raw.database.c_str(), nullptr};
        PGconn* c = PQconnectdbParams(keys, vals, 0);
        if (PQstatus(c) != CONNECTION_OK) failure = PQerrorMessage(c);
        const auto run = [&](const std::string& sql) {
            PGresult* r = PQexec(c, sql.c_str());
            const ExecStatusType status = PQresultStatus(r);
            if (failure.empty() && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
                failure = PQresultErrorMessage(r);
            PQclear(r);
        };
        run("set search_path to " + schema);
        if (failure.empty()) work(run);
        PQfinish(c);
    } else {
        MYSQL* m = mysql_init(nullptr);
        if (!mysql_real_connect(m, raw.host.c_str(), raw.user.c_str(), raw.password.c_str(),
                                raw.database.c_str(), static_cast<unsigned>(raw.port), nullptr, 0))
            failure = mysql_error(m);
        const auto run = [&](const std::string& sql) {
            if (failure.empty() && mysql_real_query(m, sql.data(), sql.size()) != 0) failure = mysql_error(m);
            // A select's rows are fetched, as a client reads them.
            if (MYSQL_RES* rows = mysql_store_result(m)) mysql_free_result(rows);
        };
        if (failure.empty()) work(run);
        mysql_close(m);
    }
    return failure;
}

}  // namespace benchraw
