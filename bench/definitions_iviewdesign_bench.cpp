// The iview designer road on the PostgreSQL test server: ReadIviewDef and CreateIview for iviews of 10 and 40
// columns (the cost per column, items per second, is the figure to compare: linear when 40 columns cost at
// most 1.2 times 10 per column), and CreateIview over a table of 1,000 and one of 1,000,000 rows, whose
// times are printed as a ratio: the SQL is described, not run, so the ratio stays near 1.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "definitions/uCreateIview.h"
#include "definitions/uCreateIviewStructure.h"
#include "platform/Concat.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

struct Db {
    explicit Db(const testsupport::ServerSettings& s) : db(s, "postgre"), session(db, "postgre", s.password) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.username = "admin";
        g.connectionname = "app1";
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    void Exec(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
};

// A table of `columns` numeric columns c1..cN and the select of all of them.
std::string WideTable(Db& d, int columns) {
    std::string create = "create table wide (", select = "select ";
    for (int i = 1; i <= columns; ++i) {
        const std::string n = platform::Concat("c", std::to_string(i));
        create += (i > 1 ? ", " : "") + n + " numeric(10,2)";
        select += (i > 1 ? ", " : "") + n;
    }
    d.Exec(create + ")");
    return select + " from wide";
}

void BM_ReadIviewDef(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    Db d(*server);
    const int columns = static_cast<int>(state.range(0));
    d.Exec("insert into dez_iviewmain (iname, caption) values ('bench', 'Bench')");
    for (int i = 1; i <= columns; ++i)
        d.Exec(
            "insert into dez_iviewcols (iname, f_name, f_caption, colcat, ordno, datatype, query_name) "
            "values "
            "('bench', 'c" +
            std::to_string(i) + "', 'Column', 'querycol', " + std::to_string(i) + ", 'N', 'Task1')");
    for (auto _ : state) {
        TCreateIviewStructure b(d.provider.get());
        b.TblPrefix = "dez_";
        b.servicename = "ReadIviewDef";
        benchmark::DoNotOptimize(b.ReadIviewDef("bench"));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * columns);
}
BENCHMARK(BM_ReadIviewDef)->Arg(10)->Arg(40)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CreateIview(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    Db d(*server);
    const int columns = static_cast<int>(state.range(0));
    const std::string sql = WideTable(d, columns);
    int n = 0;
    for (auto _ : state) {
        TCreateIview v(d.provider.get());
        v.CreateIview("bench" + std::to_string(++n), "Bench", sql, "");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * columns);
}
BENCHMARK(BM_CreateIview)->Arg(10)->Arg(40)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CreateIviewOverTable(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    Db d(*server);
    d.Exec("create table big (a numeric(12,2), b date, c varchar(20))");
    d.Exec("insert into big select g, date '2024-01-01' + (g % 365), 'row ' || g from generate_series(1, " +
           std::to_string(state.range(0)) + ") g");
    int n = 0;
    for (auto _ : state) {
        TCreateIview v(d.provider.get());
        v.CreateIview("big" + std::to_string(++n), "Big", "select a, b, c from big where c <> :skip",
                      "skip~c~none");
    }
}
BENCHMARK(BM_CreateIviewOverTable)->Arg(1000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_CreateIviewOverTable/1000000", "BM_CreateIviewOverTable/1000"})
