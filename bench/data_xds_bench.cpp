// The dataset against the raw driver and the raw client libraries on the same server: open/execute of
// small statements, and 100,000 rows x 10 columns read with fieldbyname(...).AsString against a raw walk
// that copies every value into a std::string (PQgetvalue; mysql_fetch_row), once end to end (statement,
// transfer and walk) and once for the walk of a fetched result alone. Needs the test servers
// (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uXDS.h"
#include "tests/support/DbTestSupport.h"

namespace {

const char* kWidePg =
    "select g as c1, g * 2 as c2, g * 3 as c3, g % 7 as c4, 'name ' || g as c5, md5(g::text) as c6, "
    "'x' as c7, (g / 3.0)::numeric(12,2) as c8, timestamp '2024-01-01' + g * interval '1 minute' as c9, "
    "g / 7.0::float8 as c10 from generate_series(1, 100000) g";
const char* kWideMaria =
    "select seq as c1, seq * 2 as c2, seq * 3 as c3, seq % 7 as c4, concat('name ', seq) as c5, "
    "md5(seq) as c6, 'x' as c7, cast(seq / 3 as decimal(12,2)) as c8, "
    "timestamp '2024-01-01 00:00:00' + interval seq minute as c9, seq / 7e0 as c10 from seq_1_to_100000";
const char* kNames[10] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"};
const char* kSmall = "select :n::int + 1 as n";

bool Env(const char* server, db::ConnectParams& p) {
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

PGconn* RawPg() {
    db::ConnectParams p;
    if (!Env("pg", p)) return nullptr;
    const std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    return PQconnectdbParams(keys, vals, 0);
}

MYSQL* RawMaria() {
    db::ConnectParams p;
    if (!Env("mariadb", p)) return nullptr;
    MYSQL* m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m, p.host.c_str(), p.user.c_str(), p.password.c_str(), p.database.c_str(),
                            static_cast<unsigned>(p.port), nullptr, 0)) {
        mysql_close(m);
        return nullptr;
    }
    return m;
}

[[gnu::noinline]] size_t WalkPg(PGresult* r) {
    const int rows = PQntuples(r);
    int cols[10];
    for (int k = 0; k < 10; ++k) cols[k] = PQfnumber(r, kNames[k]);
    size_t total = 0;
    for (int row = 0; row < rows; ++row)
        for (int col : cols) {
            std::string v(PQgetvalue(r, row, col), PQgetlength(r, row, col));
            total += v.size();
        }
    return total;
}

[[gnu::noinline]] size_t WalkMaria(MYSQL_RES* r) {
    int cols[10];
    MYSQL_FIELD* fields = mysql_fetch_fields(r);
    const unsigned n = mysql_num_fields(r);
    for (int k = 0; k < 10; ++k)
        for (unsigned c = 0; c < n; ++c)
            if (std::string(fields[c].name) == kNames[k]) cols[k] = static_cast<int>(c);
    size_t total = 0;
    mysql_data_seek(r, 0);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const unsigned long* len = mysql_fetch_lengths(r);
        for (int col : cols) {
            std::string v = row[col] ? std::string(row[col], len[col]) : std::string();
            total += v.size();
        }
    }
    return total;
}

[[gnu::noinline]] size_t WalkXds(TXDS& x) {
    size_t total = 0;
    for (x.first(); !x.eof(); x.next())
        for (const char* n : kNames) total += x.fieldbyname(n).AsString().size();
    return total;
}

void BM_RawDriverSmallStatement(benchmark::State& state) {
    Session s;
    if (!s.ok) return state.SkipWithError("PostgreSQL test server not running");
    db::IDbConnection& c = *s.record.dbx;
    int64_t i = 0;
    for (auto _ : state) {
        auto r = c.Query(kSmall, {db::Param::Text("n", std::to_string(++i))});
        benchmark::DoNotOptimize(std::string(r->Value(0, 0)));
    }
}
BENCHMARK(BM_RawDriverSmallStatement);

void BM_XdsSmallStatement(benchmark::State& state) {
    Session s;
    if (!s.ok) return state.SkipWithError("PostgreSQL test server not running");
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText(kSmall);
    int64_t i = 0;
    for (auto _ : state) {
        x.close();
        x.AssignParam(0, std::to_string(++i), "c");
        x.open();
        benchmark::DoNotOptimize(x.fieldbyname("n").AsString());
    }
}
BENCHMARK(BM_XdsSmallStatement);

void BM_XdsSmallExecute(benchmark::State& state) {
    Session s;
    if (!s.ok) return state.SkipWithError("PostgreSQL test server not running");
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText("set application_name = 'bench'");
    for (auto _ : state) x.execsql();
}
BENCHMARK(BM_XdsSmallExecute);

void BM_RawDriverSmallExecute(benchmark::State& state) {
    Session s;
    if (!s.ok) return state.SkipWithError("PostgreSQL test server not running");
    for (auto _ : state) s.record.dbx->Execute("set application_name = 'bench'\r\n", {});
}
BENCHMARK(BM_RawDriverSmallExecute);

// End to end: statement, transfer and walk.

void BM_PgRawFetchWide(benchmark::State& state) {
    PGconn* c = RawPg();
    if (!c) return state.SkipWithError("PostgreSQL test server not running");
    for (auto _ : state) {
        PGresult* r = PQexec(c, kWidePg);
        benchmark::DoNotOptimize(WalkPg(r));
        PQclear(r);
    }
    PQfinish(c);
}
BENCHMARK(BM_PgRawFetchWide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PgXdsFetchWide(benchmark::State& state) {
    Session s("pg");
    if (!s.ok) return state.SkipWithError("PostgreSQL test server not running");
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText(kWidePg);
    for (auto _ : state) {
        x.close();
        x.open();
        benchmark::DoNotOptimize(WalkXds(x));
    }
}
BENCHMARK(BM_PgXdsFetchWide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MariaRawFetchWide(benchmark::State& state) {
    MYSQL* m = RawMaria();
    if (!m) return state.SkipWithError("MariaDB test server not running");
    for (auto _ : state) {
        mysql_real_query(m, kWideMaria, std::strlen(kWideMaria));
        MYSQL_RES* r = mysql_store_result(m);
        benchmark::DoNotOptimize(WalkMaria(r));
        mysql_free_result(r);
    }
    mysql_close(m);
}
BENCHMARK(BM_MariaRawFetchWide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MariaXdsFetchWide(benchmark::State& state) {
    Session s("mariadb");
    if (!s.ok) return state.SkipWithError("MariaDB test server not running");
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText(kWideMaria);
    for (auto _ : state) {
        x.close();
        x.open();
        benchmark::DoNotOptimize(WalkXds(x));
    }
}
BENCHMARK(BM_MariaXdsFetchWide)->Unit(benchmark::kMillisecond)->UseRealTime();

// The walk of a fetched result alone.

void BM_PgRawWalkWide(benchmark::State& state) {
    PGconn* c = RawPg();
    if (!c) return state.SkipWithError("PostgreSQL test server not running");
    PGresult* r = PQexec(c, kWidePg);
    for (auto _ : state) benchmark::DoNotOptimize(WalkPg(r));
    PQclear(r);
    PQfinish(c);
}
BENCHMARK(BM_PgRawWalkWide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PgXdsWalkWide(benchmark::State& state) {
    Session s("pg");
    if (!s.ok) return state.SkipWithError("PostgreSQL test server not running");
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText(kWidePg);
    x.open();
    for (auto _ : state) benchmark::DoNotOptimize(WalkXds(x));
}
BENCHMARK(BM_PgXdsWalkWide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MariaRawWalkWide(benchmark::State& state) {
    MYSQL* m = RawMaria();
    if (!m) return state.SkipWithError("MariaDB test server not running");
    mysql_real_query(m, kWideMaria, std::strlen(kWideMaria));
    MYSQL_RES* r = mysql_store_result(m);
    for (auto _ : state) benchmark::DoNotOptimize(WalkMaria(r));
    mysql_free_result(r);
    mysql_close(m);
}
BENCHMARK(BM_MariaRawWalkWide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MariaXdsWalkWide(benchmark::State& state) {
    Session s("mariadb");
    if (!s.ok) return state.SkipWithError("MariaDB test server not running");
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText(kWideMaria);
    x.open();
    for (auto _ : state) benchmark::DoNotOptimize(WalkXds(x));
}
BENCHMARK(BM_MariaXdsWalkWide)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_XdsSmallStatement", "BM_RawDriverSmallStatement"},
                {"BM_XdsSmallExecute", "BM_RawDriverSmallExecute"},
                {"BM_PgXdsFetchWide", "BM_PgRawFetchWide"}, {"BM_MariaXdsFetchWide", "BM_MariaRawFetchWide"},
                {"BM_PgXdsWalkWide", "BM_PgRawWalkWide"}, {"BM_MariaXdsWalkWide", "BM_MariaRawWalkWide"})
