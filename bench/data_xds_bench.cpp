// The dataset against the raw driver and raw libpq on the same server: open/execute of small statements,
// and fetching 100,000 rows x 10 columns reading every value with fieldbyname(...).AsString. Needs the
// test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "data/uXDS.h"
#include "tests/support/DbTestSupport.h"

namespace {

const char* kWide =
    "select g as c1, g * 2 as c2, g * 3 as c3, g % 7 as c4, 'name ' || g as c5, md5(g::text) as c6, "
    "'x' as c7, (g / 3.0)::numeric(12,2) as c8, timestamp '2024-01-01' + g * interval '1 minute' as c9, "
    "g / 7.0::float8 as c10 from generate_series(1, 100000) g";
const char* kNames[10] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"};
const char* kSmall = "select :n::int + 1 as n";

bool PgEnv(db::ConnectParams& p) {
    const auto settings = testsupport::ServerFromEnv("pg");
    if (!settings) return false;
    p = testsupport::PgParams(*settings);
    return true;
}

struct Session {
    TConnection record;
    TGeneralFunctions gf;
    bool ok = false;
    Session() {
        db::ConnectParams p;
        if (!PgEnv(p)) return;
        record.ConnectionName = "bench";
        record.Driver = "dbx";
        record.DbType = "postgre";
        record.dbx = db::CreateConnection("dbx", "postgre");
        record.dbx->Connect(p);
        gf.DbDateString = "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')";
        gf.dbdateformat = "dd/mm/yyyy hh:nn:ss";
        ok = true;
    }
};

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

void BM_RawLibpqFetchWide(benchmark::State& state) {
    db::ConnectParams p;
    if (!PgEnv(p)) return state.SkipWithError("PostgreSQL test server not running");
    const std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, vals, 0);
    for (auto _ : state) {
        PGresult* r = PQexec(c, kWide);
        const int rows = PQntuples(r);
        int cols[10];
        for (int k = 0; k < 10; ++k) cols[k] = PQfnumber(r, kNames[k]);
        size_t total = 0;
        for (int row = 0; row < rows; ++row)
            for (int k = 0; k < 10; ++k) {
                std::string v(PQgetvalue(r, row, cols[k]));
                total += v.size();
            }
        benchmark::DoNotOptimize(total);
        PQclear(r);
    }
    PQfinish(c);
}
BENCHMARK(BM_RawLibpqFetchWide)->Unit(benchmark::kMillisecond);

void BM_XdsFetchWide(benchmark::State& state) {
    Session s;
    if (!s.ok) return state.SkipWithError("PostgreSQL test server not running");
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText(kWide);
    for (auto _ : state) {
        x.close();
        x.open();
        size_t total = 0;
        while (!x.eof()) {
            for (const char* n : kNames) total += x.fieldbyname(n).AsString().size();
            x.next();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_XdsFetchWide)->Unit(benchmark::kMillisecond);

}  // namespace
