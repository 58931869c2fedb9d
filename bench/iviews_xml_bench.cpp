// The XML result of the iview query engine beside the raw client libraries on the same server: 100,000 rows
// of 12 columns with two subtotal levels (region, customer) and a grand total, run into the XML document,
// against the bare select walked by libpq and MariaDB Connector/C reading every cell in place
// (bench/RawWalk.h; target: at most 3x). Two families that must grow linearly (target: the time per item
// within 1.2x across ten times the size, printed as "ratio per item"): a pivot report of 20,000 rows and 100
// keys spreading 20 and 200 pivot values into block columns (every key holds every value; each row writes its
// key's whole line, so the time goes with rows x columns), and 100 and 1,000 customer groups of 20 rows each
// with their totals on top. Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers
// env)").
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchRatio.h"
#include "bench/IviewBenchEnv.h"
#include "bench/RawWalk.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

namespace {

constexpr int kRows = 100000;
constexpr int kPivotRows = 20000;
constexpr int kPivotKeys = 100;
constexpr int kGroupRows = 20;

using benchiview::Col;
using benchiview::Env;
using benchiview::EnvOf;
using benchiview::TwelveColumnDefinition;
using benchiview::TwelveColumnSql;

// 20,000 rows of 100 keys (200 rows a key, ordered by key), the pivot value cycling through `columns`
// values within each key, so every key holds every value.
std::string PivotSql(bool pg, int columns) {
    const std::string n = pg ? "g" : "seq", div = pg ? " / " : " div ";
    return "select concat('k', 100000 + " + n + div + std::to_string(kPivotRows / kPivotKeys) +
           ") as k, concat('p', 1000 + " + n + " % " + std::to_string(columns) + ") as pivot, (" + n +
           " * 37 % 1000) / 10.0 as amount from " +
           (pg ? "generate_series(0, " + std::to_string(kPivotRows - 1) + ") g"
               : "seq_0_to_" + std::to_string(kPivotRows - 1)) +
           " order by " + n;
}

std::string PivotDefinition(const std::string& sql) {
    return "<root><rep cat=\"iview\"><a0>rep</a0><a2>Pivot</a2><a32>1</a32><a51>-1</a51><a11>true</a11></rep>"
           "<sql1 cat=\"sql\"><a1>q1</a1><a2>" +
           sql + "</a2><a4>ReportSql</a4></sql1>" + Col("k", "Character", 0) + Col("pivot", "Character", 0) +
           Col("amount", "Numeric", 1, "<a8>True</a8>") + "</root>";
}

// `groups` customers of `kGroupRows` rows each, the customer level's totals on top.
std::string TotalsOnTopDefinition(bool pg, int groups) {
    return platform::StringReplace(TwelveColumnDefinition(TwelveColumnSql(pg, groups * kGroupRows, groups)),
                                   "<st2 cat=\"subtotals\"", "<st2 cat=\"subtotals\" totalontop=\"True\"");
}

// One run into the XML result; the length of its text.
size_t RunXml(Env& e, const std::string& definition) {
    TGeneralFunctions& g = *e.session->dbm->gf;
    g.pagination_pageno = 0;
    g.pagination_pagesize = 0;
    TSorvoQuery q(e.provider.get());
    q.xml = platform::TXMLDocument::FromXML(definition);
    q.Open("rep", "");
    q.SetStringGrid(nullptr);
    q.ExecuteQuery();
    return q.Data.Xml().size();
}

void Ours(benchmark::State& state, const char* server, const std::string& definition) {
    Env& e = EnvOf(server);
    if (!e.ok) return state.SkipWithError("test server not running");
    for (auto _ : state) benchmark::DoNotOptimize(RunXml(e, definition));
}

void BM_PgRawWalk(benchmark::State& state) {
    benchiview::RawWalk(state, "pg", TwelveColumnSql(true, kRows));
}
void BM_MariaRawWalk(benchmark::State& state) {
    benchiview::RawWalk(state, "mariadb", TwelveColumnSql(false, kRows));
}
void BM_PgXml(benchmark::State& state) {
    Ours(state, "pg", TwelveColumnDefinition(TwelveColumnSql(true, kRows)));
}
void BM_MariaXml(benchmark::State& state) {
    Ours(state, "mariadb", TwelveColumnDefinition(TwelveColumnSql(false, kRows)));
}
void BM_PgXmlPivot(benchmark::State& state) {
    Ours(state, "pg", PivotDefinition(PivotSql(true, static_cast<int>(state.range(0)))));
}
void BM_MariaXmlPivot(benchmark::State& state) {
    Ours(state, "mariadb", PivotDefinition(PivotSql(false, static_cast<int>(state.range(0)))));
}
void BM_PgXmlTotalsOnTop(benchmark::State& state) {
    Ours(state, "pg", TotalsOnTopDefinition(true, static_cast<int>(state.range(0))));
}
void BM_MariaXmlTotalsOnTop(benchmark::State& state) {
    Ours(state, "mariadb", TotalsOnTopDefinition(false, static_cast<int>(state.range(0))));
}

BENCHMARK(BM_PgRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgXmlPivot)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaXmlPivot)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgXmlTotalsOnTop)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaXmlTotalsOnTop)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_PgXml", "BM_PgRawWalk"}, {"BM_MariaXml", "BM_MariaRawWalk"},
                {"BM_PgXmlPivot/200", "BM_PgXmlPivot/20", 10},
                {"BM_MariaXmlPivot/200", "BM_MariaXmlPivot/20", 10},
                {"BM_PgXmlTotalsOnTop/1000", "BM_PgXmlTotalsOnTop/100", 10},
                {"BM_MariaXmlTotalsOnTop/1000", "BM_MariaXmlTotalsOnTop/100", 10})
