// The totals of the iview query engine in grid mode beside the raw client libraries on the same server:
// 100,000 order lines with two subtotal levels (region, customer), a running total and a grand total, against
// the bare select walked by libpq and MariaDB Connector/C reading every cell in place (bench/RawWalk.h)
// (target: at most 2x); the same run over 10, 1,000 and 10,000 customer groups (target: within 1.2x of each
// other, the ratios of the larger counts to 10 are printed); and a pivot report over 20,000 rows spreading
// 50, 100 and 200 pivot values into block columns (linear in columns: the 200/100 and 100/50 ratios are near
// 2). Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/IviewBenchEnv.h"
#include "bench/RawWalk.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Grid.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace {

constexpr int kRows = 100000;

// Order lines ordered by region and customer: `groups` customers in contiguous blocks, two regions.
std::string OrderSql(bool pg, int groups) {
    const std::string n = pg ? "g" : "seq", g = std::to_string(groups), div = pg ? " / " : " div ";
    const std::string customer = "(" + n + " * " + g + div + std::to_string(kRows + 1) + ")";
    const std::string region = "(" + customer + " * 2" + div + g + ")";
    return "select " + n + " as id, concat('r', " + region + ") as region, concat('c', 100000 + " + customer +
           ") as customer, " + n + " % 7 as qty, (" + n + " * 37 % 100000) / 100.0 as amount, (" + n +
           " * 37 % 100000) / 100.0 as run from " +
           (pg ? "generate_series(1, " + std::to_string(kRows) + ") g"
               : "seq_1_to_" + std::to_string(kRows)) +
           " order by " + n;
}

// `columns` pivot values over 20,000 rows: 100 rows a key, the pivot value cycling within the key.
std::string PivotSql(bool pg, int columns) {
    const std::string n = pg ? "g" : "seq", div = pg ? " / " : " div ";
    return "select concat('k', 100000 + " + n + div + "100) as k, concat('p', 1000 + " + n + " % " +
           std::to_string(columns) + ") as pivot, (" + n + " % 1000) / 10.0 as amount from " +
           (pg ? std::string("generate_series(1, 20000) g") : std::string("seq_1_to_20000")) + " order by " +
           n;
}

using benchiview::Col;
using benchiview::Subtotal;

std::string TotalsDefinition(const std::string& sql) {
    return "<root><rep "
           "cat=\"iview\"><a0>rep</a0><a2>Totals</a2><a32>1</a32><a51>-1</a51><a11>true</a11></rep>"
           "<sql1 cat=\"sql\"><a1>q1</a1><a2>" +
           sql + "</a2><a4>ReportSql</a4></sql1>" + Col("id", "Numeric", 0) + Col("region", "Character", 0) +
           Col("customer", "Character", 0) + Col("qty", "Numeric", 0, "<a8>True</a8>") +
           Col("amount", "Numeric", 2, "<a8>True</a8>") + Col("run", "Numeric", 2, "<a7>True</a7>") +
           Subtotal("st1", "region", 0) + Subtotal("st2", "customer", 1) + "</root>";
}

std::string PivotDefinition(const std::string& sql) {
    return "<root><rep cat=\"iview\"><a0>rep</a0><a2>Pivot</a2><a32>1</a32><a51>-1</a51><a11>true</a11></rep>"
           "<sql1 cat=\"sql\"><a1>q1</a1><a2>" +
           sql + "</a2><a4>ReportSql</a4></sql1>" + Col("k", "Character", 0) + Col("pivot", "Character", 0) +
           Col("amount", "Numeric", 1, "<a8>True</a8>") + "</root>";
}

using benchiview::Env;
using benchiview::EnvOf;

size_t RunGrid(Env& e, const std::string& definition) {
    TGeneralFunctions& g = *e.session->dbm->gf;
    g.pagination_pageno = 0;
    g.pagination_pagesize = 0;
    platform::TStringGrid grid;
    TSorvoQuery q(e.provider.get());
    q.xml = platform::TXMLDocument::FromXML(definition);
    q.SetStringGrid(&grid);
    q.Open("rep", "");
    q.ExecuteQuery();
    return static_cast<size_t>(grid.RowCount());
}

void Ours(benchmark::State& state, const char* server, const std::string& definition) {
    Env& e = EnvOf(server);
    if (!e.ok) return state.SkipWithError("test server not running");
    for (auto _ : state) benchmark::DoNotOptimize(RunGrid(e, definition));
}

void BM_PgRawWalk(benchmark::State& state) {
    benchiview::RawWalk(state, "pg", OrderSql(true, 1000));
}

void BM_MariaRawWalk(benchmark::State& state) {
    benchiview::RawWalk(state, "mariadb", OrderSql(false, 1000));
}

void BM_PgTotals(benchmark::State& state) {
    Ours(state, "pg", TotalsDefinition(OrderSql(true, static_cast<int>(state.range(0)))));
}
void BM_MariaTotals(benchmark::State& state) {
    Ours(state, "mariadb", TotalsDefinition(OrderSql(false, static_cast<int>(state.range(0)))));
}
void BM_PgPivot(benchmark::State& state) {
    Ours(state, "pg", PivotDefinition(PivotSql(true, static_cast<int>(state.range(0)))));
}
void BM_MariaPivot(benchmark::State& state) {
    Ours(state, "mariadb", PivotDefinition(PivotSql(false, static_cast<int>(state.range(0)))));
}

BENCHMARK(BM_PgRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgTotals)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaTotals)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgPivot)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaPivot)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_PgTotals/1000", "BM_PgRawWalk"}, {"BM_MariaTotals/1000", "BM_MariaRawWalk"},
                {"BM_PgTotals/1000", "BM_PgTotals/10"}, {"BM_PgTotals/10000", "BM_PgTotals/10"},
                {"BM_MariaTotals/1000", "BM_MariaTotals/10"}, {"BM_MariaTotals/10000", "BM_MariaTotals/10"},
                {"BM_PgPivot/100", "BM_PgPivot/50"}, {"BM_PgPivot/200", "BM_PgPivot/100"},
                {"BM_MariaPivot/100", "BM_MariaPivot/50"}, {"BM_MariaPivot/200", "BM_MariaPivot/100"})
