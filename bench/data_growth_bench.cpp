// Growth of reading JSON and of lower-casing the table names of SQL text over 4,000 / 16,000 / 64,000
// items. Each reading runs beside a linear baseline on the same text (the JSON library's own parser; one
// pass that lower-cases the whole text), and the ratio to it is printed as the counter "ratio": it stays
// flat when the reading grows linearly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "data/XdsSqlText.h"
#include "platform/Json.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// A folder listing of n small objects.
std::string Listing(int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += "{\"name\":\"f" + std::to_string(i) + ".sql\",\"type\":\"file\",\"size\":" + std::to_string(i) +
             "}";
    }
    return s + "]";
}

// A statement of n "from" clauses, each with a column qualified by its table.
std::string Clauses(int n) {
    std::string s = "select 1";
    for (int i = 0; i < n; ++i) {
        const std::string table = "Orders" + std::to_string(i);
        s += " from " + table + " where " + table + ".x = 'From X'";
    }
    return s;
}

template <class Measured, class Baseline>
void Compare(benchmark::State& state, Measured measured, Baseline baseline) {
    using Clock = std::chrono::steady_clock;
    double ours = 0, raw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        measured();
        auto t1 = Clock::now();
        baseline();
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ratio"] = raw > 0 ? ours / raw : 0;
    state.counters["us_per_item"] =
        ours / static_cast<double>(state.iterations()) * 1e6 / static_cast<double>(state.range(0));
}

void BM_ReadJSONListing(benchmark::State& state) {
    const std::string text = Listing(static_cast<int>(state.range(0)));
    Compare(
        state, [&] { benchmark::DoNotOptimize(ParseJSON(text)); },
        [&] { benchmark::DoNotOptimize(TJSONValue::parse(text)); });
}
BENCHMARK(BM_ReadJSONListing)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LowercaseTableNames(benchmark::State& state) {
    const std::string text = Clauses(static_cast<int>(state.range(0)));
    Compare(
        state, [&] { benchmark::DoNotOptimize(xdstext::LowercaseTableNames(text, " from ")); },
        [&] { benchmark::DoNotOptimize(LowerCase(text)); });
}
BENCHMARK(BM_LowercaseTableNames)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
