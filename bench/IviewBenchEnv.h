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

// 12 columns of `rows` generated rows, ordered by region and customer (`customers` customers in
// contiguous blocks, two regions).
inline std::string TwelveColumnSql(bool pg, int rows, int customers = 1000) {
    const std::string n = pg ? "g" : "seq", div = pg ? " / " : " div ", c = std::to_string(customers);
    const std::string customer = "(" + n + " * " + c + div + std::to_string(rows + 1) + ")";
    const std::string region = "(" + customer + " * 2" + div + c + ")";
    return "select " + n + " as id, concat('r', " + region + ") as region, concat('c', 100000 + " + customer +
           ") as customer, concat('item ', " + n + " % 50) as item, " + n + " % 7 as qty, (" + n +
           " * 37 % 100000) / 100.0 as amount, (" + n + " * 11 % 1000) / 10.0 as price, " + n +
           " % 3 as status, concat('note ', " + n + ") as note, " + n + " % 12 + 1 as month, (" + n +
           " * 7 % 10000) / 100.0 as tax, concat('w', " + n + " % 9) as warehouse from " +
           (pg ? "generate_series(1, " + std::to_string(rows) + ") g" : "seq_1_to_" + std::to_string(rows)) +
           " order by " + n;
}

// The iview over TwelveColumnSql: subtotals of qty, amount and tax on region and customer, a grand total.
inline std::string TwelveColumnDefinition(const std::string& sql) {
    const std::string total = "<a8>True</a8>";
    return "<root><rep cat=\"iview\"><a0>rep</a0><a2>Rows</a2><a32>1</a32><a51>-1</a51><a11>true</a11></rep>"
           "<sql1 cat=\"sql\"><a1>q1</a1><a2>" +
           sql + "</a2><a4>ReportSql</a4></sql1>" + Col("id", "Numeric", 0) + Col("region", "Character", 0) +
           Col("customer", "Character", 0) + Col("item", "Character", 0) + Col("qty", "Numeric", 0, total) +
           Col("amount", "Numeric", 2, total) + Col("price", "Numeric", 2) + Col("status", "Numeric", 0) +
           Col("note", "Character", 0) + Col("month", "Numeric", 0) + Col("tax", "Numeric", 2, total) +
           Col("warehouse", "Character", 0) + Subtotal("st1", "region", 0) + Subtotal("st2", "customer", 1) +
           "</root>";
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
