// The dataset against the raw driver on the same server: open/execute of small statements. (The walk of
// 100,000 rows x 10 columns beside the client libraries is bench/data_walk_bench.cpp.) Needs the test
// servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/XdsBenchSession.h"

namespace {

// One text serves both small-statement benchmarks. The value is bound as text and the cast turns
// it into an integer on the server, so binding "1" gives back 2.
const char* kSmall = "select :n::int + 1 as n";

using xdsbench::Env;
using xdsbench::Session;

void BM_RawDriverSmallStatement(benchmark::State& state) {
    Session s;
    if (!s.ok) return state.SkipWithError("PostgreSQL test server not running");
    db::IDbConnection& c = *s.record.dbx;
    int64_t i = 0;
    for (auto _ : state) {
        // The counter moves before it is bound, so the passes send 1, 2, 3 and so on, and no two
        // passes of a run ask for the same value.
        auto r = c.Query(kSmall, {db::Param::Text("n", std::to_string(++i))});
        // Copying the cell into a string makes reading the result part of the measured work, as
        // AsString does on the dataset side.
        benchmark::DoNotOptimize(std::string(r->Value(0, 0)));
    }
}
BENCHMARK(BM_RawDriverSmallStatement);

void BM_XdsSmallStatement(benchmark::State& state) {
    Session s;
    if (!s.ok) return state.SkipWithError("PostgreSQL test server not running");
    // The dataset is given pointers into the session, so the session is declared first and
    // outlives it.
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText(kSmall);
    int64_t i = 0;
    for (auto _ : state) {
        // The previous pass's result is closed before the parameter changes; the open below then
        // runs with the new value. On the first pass nothing has been opened yet.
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
    // The text is set once, outside the loop, so only execsql is timed.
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

}  // namespace

QO_BENCH_RATIOS({"BM_XdsSmallStatement", "BM_RawDriverSmallStatement"},
                {"BM_XdsSmallExecute", "BM_RawDriverSmallExecute"})
