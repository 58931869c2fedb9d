// The driver layer against the raw client libraries on the same server: small statements (on MariaDB
// also with a `:name` parameter against the raw literal query), and fetching 100,000 rows x 10 columns
// reading every value by column name as text. Needs the test servers
// (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <cstdlib>
#include <string>

#include "bench/BenchRatio.h"
#include "data/drivers/DbDriver.h"
#include "tests/support/DbTestSupport.h"

namespace {

// The server makes the rows itself, so no table has to exist, and both PostgreSQL fetch benchmarks
// send this same text. The columns mix integers, texts, a numeric, a timestamp and a float: for g
// = 7, c4 is 0, c5 is "name 7", c8 is 2.33, c9 is 00:07 on 2024-01-01 and c10 is 1.
const char* kWide =
    "select g as c1, g * 2 as c2, g * 3 as c3, g % 7 as c4, 'name ' || g as c5, md5(g::text) as c6, "
    "'x' as c7, (g / 3.0)::numeric(12,2) as c8, timestamp '2024-01-01' + g * interval '1 minute' as c9, "
    "g / 7.0::float8 as c10 from generate_series(1, 100000) g";
// These must stay equal to the aliases in kWide, since both fetch loops find their columns by
// these names.
const char* kNames[10] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"};

// The administrator's parameters of the running test server "pg" or "mariadb"; false when it is not running.
bool Env(const char* server, db::ConnectParams& p) {
    // When the server is not running, p is left as the caller passed it.
    const auto settings = testsupport::ServerFromEnv(server);
    if (!settings) return false;
    // The kind is taken from p before the next line overwrites p. A kind set by the caller wins;
    // an empty one is derived from the server name, so "pg" gives "postgre".
    const std::string kind = p.kind.empty() ? (std::string(server) == "pg" ? "postgre" : "mariadb") : p.kind;
    p = testsupport::AdminParams(*settings, kind);
    return true;
}

// Opens a libpq connection that the caller owns and must end with PQfinish. The two arrays run in
// parallel and both end in nullptr, which is how libpq finds their length; port is a named string
// so that its text outlives the call.
PGconn* RawPg(const db::ConnectParams& p) {
    std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    return PQconnectdbParams(keys, vals, 0);
}

void BM_PgRawSmallStatement(benchmark::State& state) {
    db::ConnectParams p;
    if (!Env("pg", p)) return state.SkipWithError("PostgreSQL test server not running");
    PGconn* c = RawPg(p);
    for (auto _ : state) {
        std::string v = std::to_string(state.iterations());
        const char* values[] = {v.c_str()};
        // One parameter sent as text: the cast in the statement fixes its type, so no type list is
        // passed, and the final 0 asks for a text result.
        PGresult* r = PQexecParams(c, "select $1::int + 1 as n", 1, nullptr, values, nullptr, nullptr, 0);
        // The value lies in memory owned by r, so it is copied before PQclear frees it.
        benchmark::DoNotOptimize(std::string(PQgetvalue(r, 0, 0)));
        PQclear(r);
    }
    PQfinish(c);
}
BENCHMARK(BM_PgRawSmallStatement);

void BM_PgDriverSmallStatement(benchmark::State& state) {
    db::ConnectParams p;
    // Set before Env, which keeps a kind that is already there.
    p.kind = "postgre";
    if (!Env("pg", p)) return state.SkipWithError("PostgreSQL test server not running");
    auto c = db::CreateConnection("dbx", "postgre");
    c->Connect(p);
    for (auto _ : state) {
        // The parameter is named v; the "::int" right behind it is a PostgreSQL cast.
        auto r =
            c->Query("select :v::int + 1 as n", {db::Param::Text("v", std::to_string(state.iterations()))});
        benchmark::DoNotOptimize(std::string(r->Value(0, r->FindColumn("n"))));
    }
}
BENCHMARK(BM_PgDriverSmallStatement);

void BM_PgRawFetch100k(benchmark::State& state) {
    db::ConnectParams p;
    if (!Env("pg", p)) return state.SkipWithError("PostgreSQL test server not running");
    PGconn* c = RawPg(p);
    for (auto _ : state) {
        PGresult* r = PQexec(c, kWide);
        const int rows = PQntuples(r);
        // the raw baseline resolves the columns once
        int cols[10];
        for (int i = 0; i < 10; ++i) cols[i] = PQfnumber(r, kNames[i]);
        size_t total = 0;
        for (int row = 0; row < rows; ++row)
            for (int col : cols) {
                // The length comes from libpq, so no terminator is searched for; a NULL would read
                // as an empty string.
                std::string v(PQgetvalue(r, row, col), PQgetlength(r, row, col));
                total += v.size();
            }
        // Using the sum keeps the compiler from dropping the reads.
        benchmark::DoNotOptimize(total);
        PQclear(r);
    }
    PQfinish(c);
}
BENCHMARK(BM_PgRawFetch100k)->Unit(benchmark::kMillisecond);

void BM_PgDriverFetch100k(benchmark::State& state) {
    db::ConnectParams p;
    p.kind = "postgre";
    if (!Env("pg", p)) return state.SkipWithError("PostgreSQL test server not running");
    auto c = db::CreateConnection("dbx", "postgre");
    c->Connect(p);
    for (auto _ : state) {
        auto r = c->QueryDirect(kWide);
        const int64_t rows = r->RowCount();
        size_t total = 0;
        for (int64_t row = 0; row < rows; ++row)
            for (const char* name : kNames) {
                // The column is looked up again for each value, 1,000,000 times per iteration
                // against 10 on the raw side, so the ratio includes the cost of the name lookup.
                std::string v(r->Value(row, r->FindColumn(name)));
                total += v.size();
            }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PgDriverFetch100k)->Unit(benchmark::kMillisecond);

void BM_MariaDbRawSmallStatement(benchmark::State& state) {
    db::ConnectParams p;
    if (!Env("mariadb", p)) return state.SkipWithError("MariaDB test server not running");
    MYSQL* m = mysql_init(nullptr);
    mysql_real_connect(m, p.host.c_str(), p.user.c_str(), p.password.c_str(), p.database.c_str(), p.port,
                       nullptr, 0);
    for (auto _ : state) {
        std::string sql = "select " + std::to_string(state.iterations()) + " + 1 as n";
        mysql_real_query(m, sql.data(), sql.size());
        // Brings the whole result to the client, which leaves the connection free for the next
        // iteration's query.
        MYSQL_RES* r = mysql_store_result(m);
        MYSQL_ROW row = mysql_fetch_row(r);
        benchmark::DoNotOptimize(std::string(row[0]));
        mysql_free_result(r);
    }
    mysql_close(m);
}
BENCHMARK(BM_MariaDbRawSmallStatement);

void BM_MariaDbDriverSmallStatement(benchmark::State& state) {
    db::ConnectParams p;
    p.kind = "mariadb";
    if (!Env("mariadb", p)) return state.SkipWithError("MariaDB test server not running");
    auto c = db::CreateConnection("dbx", "mariadb");
    c->Connect(p);
    for (auto _ : state) {
        // The number is part of the SQL text, as on the raw side, so both send the same statement.
        auto r = c->QueryDirect("select " + std::to_string(state.iterations()) + " + 1 as n");
        benchmark::DoNotOptimize(std::string(r->Value(0, r->FindColumn("n"))));
    }
}
BENCHMARK(BM_MariaDbDriverSmallStatement);

// The same small select with a `:name` parameter (a prepared statement on the server).
void BM_MariaDbDriverParamStatement(benchmark::State& state) {
    db::ConnectParams p;
    p.kind = "mariadb";
    if (!Env("mariadb", p)) return state.SkipWithError("MariaDB test server not running");
    auto c = db::CreateConnection("dbx", "mariadb");
    c->Connect(p);
    for (auto _ : state) {
        auto r =
            c->Query("select :v + 1 as n", {db::Param::Integer("v", std::to_string(state.iterations()))});
        benchmark::DoNotOptimize(std::string(r->Value(0, r->FindColumn("n"))));
    }
}
BENCHMARK(BM_MariaDbDriverParamStatement);

}  // namespace

// Each pair puts the driver benchmark first and its raw counterpart second. The names are plain
// strings, so renaming a benchmark function means changing them here too. The raw MariaDB
// statement serves as the base for both the literal and the parameter form.
QO_BENCH_RATIOS({"BM_PgDriverSmallStatement", "BM_PgRawSmallStatement"},
                {"BM_PgDriverFetch100k", "BM_PgRawFetch100k"},
                {"BM_MariaDbDriverSmallStatement", "BM_MariaDbRawSmallStatement"},
                {"BM_MariaDbDriverParamStatement", "BM_MariaDbRawSmallStatement"})
