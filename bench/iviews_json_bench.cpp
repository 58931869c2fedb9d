// The JSON results of the iview query engine beside the raw client libraries on the same server: 100,000 rows
// of 12 columns with two subtotal levels (region, customer) and a grand total, run into the mobile JSON
// document and into the web JSON text (serialised), against the bare select walked by libpq and MariaDB
// Connector/C reading every cell in place (bench/RawWalk.h; target: at most 3x each); and the ordered tree's
// serialiser beside JSONToString of an ordered_json holding the same rows without repeated names (target: at
// most 1.5x). The XML result of the same run is timed beside them, for the share of the engine's walk that
// every output has. The server benchmarks need the test servers (scripts/test-servers start; eval
// "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/IviewBenchEnv.h"
#include "bench/RawWalk.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "provider/uQoProvider.h"

namespace {

constexpr int kRows = 100000;

std::string RowsSql(bool pg) {
    return benchiview::TwelveColumnSql(pg, kRows);
}

using benchiview::TwelveColumnDefinition;

using benchiview::Env;
using benchiview::EnvOf;

enum class Output { Xml, Mobile, Web };

// One run into the XML result, the mobile document (taken as its text) or the web envelope; the length of
// the text.
size_t RunOutput(Env& e, Output output, const std::string& definition) {
    const bool web = output == Output::Web;
    TGeneralFunctions& g = *e.session->dbm->gf;
    g.pagination_pageno = 0;
    g.pagination_pagesize = 0;
    g.MobileWSFlag = output == Output::Mobile;
    g.Applanguage = "English";
    TSorvoQuery q(e.provider.get());
    q.xml = platform::TXMLDocument::FromXML(definition);
    q.Open("rep", "");
    if (web) {
        q.SmartView = true;
        q.ShowAsJsonForWeb = true;
        q.firsttime = "yes";
        q.structxml.clear();
    } else if (output == Output::Mobile) {
        q.ShowAsJson = true;
    }
    q.SetStringGrid(nullptr);
    q.InitJsonVars();
    q.ExecuteQuery();
    if (output == Output::Xml) return q.Data.Xml().size();
    return web ? q.SetTotalRowsJSONforWeb().size() : q.JsonData->ToString().size();
}

void Ours(benchmark::State& state, const char* server, Output output) {
    Env& e = EnvOf(server);
    if (!e.ok) return state.SkipWithError("test server not running");
    const std::string definition = TwelveColumnDefinition(RowsSql(std::string(server) == "pg"));
    for (auto _ : state) benchmark::DoNotOptimize(RunOutput(e, output, definition));
}

void BM_PgRawWalk(benchmark::State& state) {
    benchiview::RawWalk(state, "pg", RowsSql(true));
}

void BM_MariaRawWalk(benchmark::State& state) {
    benchiview::RawWalk(state, "mariadb", RowsSql(false));
}

void BM_PgXml(benchmark::State& state) {
    Ours(state, "pg", Output::Xml);
}
void BM_PgMobileJson(benchmark::State& state) {
    Ours(state, "pg", Output::Mobile);
}
void BM_PgWebJson(benchmark::State& state) {
    Ours(state, "pg", Output::Web);
}
void BM_MariaXml(benchmark::State& state) {
    Ours(state, "mariadb", Output::Xml);
}
void BM_MariaMobileJson(benchmark::State& state) {
    Ours(state, "mariadb", Output::Mobile);
}
void BM_MariaWebJson(benchmark::State& state) {
    Ours(state, "mariadb", Output::Web);
}

// The cell text of row r, column c of the serialiser benchmarks.
std::string Cell(int r, int c) {
    return c % 3 == 0 ? std::to_string(r * 37 % 100000) + ".25"
                      : "text " + std::to_string(r) + " \"" + std::to_string(c);
}

void BM_TreeSerialise(benchmark::State& state) {
    platform::TJSONTree rows(platform::TJSONTree::TKind::Array);
    for (int r = 0; r < kRows; ++r) {
        platform::TJSONTree& row = rows.AppendObject();
        for (int c = 0; c < 12; ++c) row.Add("col" + std::to_string(c), Cell(r, c));
    }
    for (auto _ : state) benchmark::DoNotOptimize(rows.ToString().size());
}

void BM_OrderedJsonSerialise(benchmark::State& state) {
    platform::TJSONValue rows = platform::TJSONValue::array();
    for (int r = 0; r < kRows; ++r) {
        platform::TJSONValue row = platform::TJSONValue::object();
        for (int c = 0; c < 12; ++c) row["col" + std::to_string(c)] = Cell(r, c);
        rows.push_back(std::move(row));
    }
    for (auto _ : state) benchmark::DoNotOptimize(platform::JSONToString(rows).size());
}

BENCHMARK(BM_PgRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgMobileJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgWebJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaMobileJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaWebJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeSerialise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrderedJsonSerialise)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_PgMobileJson", "BM_PgRawWalk"}, {"BM_PgWebJson", "BM_PgRawWalk"},
                {"BM_MariaMobileJson", "BM_MariaRawWalk"}, {"BM_MariaWebJson", "BM_MariaRawWalk"},
                {"BM_TreeSerialise", "BM_OrderedJsonSerialise"}, {"BM_PgWebJson", "BM_PgXml"},
                {"BM_MariaWebJson", "BM_MariaXml"})
