#pragma once
// The session of the iview benchmarks: one per server ("pg", "mariadb") on a baseline schema, made once,
// with the raw client libraries' connection parameters beside it. `ok` is false when the server's test
// settings are missing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/RawWalk.h"

#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace benchiview {

struct Env {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    db::ConnectParams raw;
    bool ok = false;
};

inline Env& EnvOf(const std::string& server) {
    static Env pg, maria;
    Env& e = server == "pg" ? pg : maria;
    if (e.ok) return e;
    const auto settings = testsupport::ServerFromEnv(server);
    if (!settings) return e;
    const std::string kind = server == "pg" ? "postgre" : "mariadb";
    e.db = std::make_unique<dbmtest::TestDb>(*settings, kind);
    e.session = std::make_unique<dbmtest::Session>(*e.db, kind, settings->password);
    e.session->dbm->gf->AppName = "app1";
    e.provider = std::make_unique<TQoProvider>(e.session->dbm.get());
    e.raw =
        server == "pg" ? testsupport::PgParams(*settings) : testsupport::AdminParams(*settings, "mariadb");
    e.ok = true;
    return e;
}

// A query column of the benchmark iviews (query q1).
inline std::string Col(const char* name, const char* type, int decimals, const std::string& more = "") {
    return std::string("<") + name + " cat=\"querycol\"><a1>q1</a1><a2>" + name + "</a2><a3>" + name +
           "</a3><a4>" + type + "</a4><a5>" + std::to_string(decimals) + "</a5><a17>100</a17>" + more + "</" +
           name + ">";
}

// A subtotal level breaking on `column`, its caption written into that column.
inline std::string Subtotal(const char* element, const char* column, int order) {
    return std::string("<") + element + " cat=\"subtotals\"><a1>" + column + "</a1><a13>" +
           std::to_string(order) + "</a13><a4>{" + column + "}</a4><a5>Total {" + column + "}</a5><a12>" +
           column + "</a12></" + element + ">";
}

// The raw side: `sql` run by libpq ("pg") or MariaDB Connector/C and walked whole, once per iteration.
inline void RawWalk(benchmark::State& state, const std::string& server, const std::string& sql) {
    Env& e = EnvOf(server);
    if (!e.ok) return state.SkipWithError("test server not running");
    if (server == "pg") {
        PGconn* c = benchraw::ConnectPg(e.raw);
        for (auto _ : state) {
            PGresult* r = PQexec(c, sql.c_str());
            benchmark::DoNotOptimize(benchraw::WalkPg(r));
            PQclear(r);
        }
        PQfinish(c);
        return;
    }
    MYSQL* m = benchraw::ConnectMaria(e.raw);
    if (!m) return state.SkipWithError("MariaDB test server refused the raw connection");
    for (auto _ : state) {
        mysql_real_query(m, sql.c_str(), sql.size());
        MYSQL_RES* r = mysql_store_result(m);
        benchmark::DoNotOptimize(benchraw::WalkMaria(r));
        mysql_free_result(r);
    }
    mysql_close(m);
}

}  // namespace benchiview
