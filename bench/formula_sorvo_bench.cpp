// Totals over a transaction's grid rows (100 to 2,000 rows of 30 fields) and stock valuation of a ledger
// in query mode (2,500 to 10,000 rows), each beside a plain loop over the same data; the complexity
// fits show that both grow linearly with the rows.
//
//   bench/formula_sorvo_bench --benchmark_repetitions=5 (stock cases need the PostgreSQL test server)
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/FormulaBenchSupport.h"
#include "bench/StockLedgerBench.h"
#include "data/drivers/DbDriver.h"
#include "formula/USorvoEVAL.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/formula/InMemoryStore.h"

namespace {

constexpr int FieldsPerRow = 30;

// Rows of 30 fields: f0 the classification (A or B), f1 the amount, the rest text.
void FillStore(storetest::InMemoryStore& store, int rows) {
    for (int r = 1; r <= rows; ++r)
        for (int f = 0; f < FieldsPerRow; ++f) {
            const std::string value = f == 0   ? (r % 2 ? "A" : "B")
                                      : f == 1 ? std::to_string(r % 97) + ".5"
                                               : "x";
            store.Add(platform::Concat("f", std::to_string(f)), r, value, f == 1 ? "n" : "c", 2);
        }
}

struct StoreBench {
    explicit StoreBench(int rows) : ev(s.provider.get()) {
        FillStore(store, rows);
        ev.SetStoreData(&store);
    }
    formulabench::BenchSession s;
    storetest::InMemoryStore store;
    TSorvoEVAL ev;
};

void BM_SorvoTotal(benchmark::State& state) {
    StoreBench b(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(b.ev.Total("f1"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SorvoTotal)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN);

void BM_SorvoSum(benchmark::State& state) {
    StoreBench b(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(b.ev.Sum("f0", "A", "f1"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SorvoSum)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN);

void BM_SorvoSumTill(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    StoreBench b(rows);
    for (auto _ : state) benchmark::DoNotOptimize(b.ev.SumTill("f0", "A", "f1", rows / 2));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SorvoSumTill)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN);

// The raw counterpart: one pass over the same records, names compared and values read with strtod.
void BM_RawTotal(benchmark::State& state) {
    storetest::InMemoryStore store;
    FillStore(store, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const auto& r : store.FieldList)
            if (r->RowNo > 0 && r->FieldName == "f1" && !r->Value.empty())
                sum += std::strtod(r->Value.c_str(), nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RawTotal)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN);

// ------------------------------------------------------------------------------------- stock ledger

using stockbench::LedgerBench;

void BM_SorvoStockQueryMode(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    LedgerBench b(rows);
    if (!b.ev) return state.SkipWithError("no PostgreSQL test server");
    const double day0 = platform::EncodeDate(2026, 1, 1);
    for (auto _ : state) {
        b.ev->valuestock->SetQueryMode(true);
        b.ev->valuestock->InitStock();
        double total = 0;
        for (int g = 1; g <= rows; ++g)
            total += b.ev->GetStockValue(1, day0 + g / 10, 1 + g % 5, "w", "1", 0, 0, 0);
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SorvoStockQueryMode)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The raw counterpart: the same rows through the driver, weighted average kept in a loop.
void BM_RawStockQueryMode(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    LedgerBench b(rows);
    if (!b.ev) return state.SkipWithError("no PostgreSQL test server");
    for (auto _ : state) {
        const double total = stockbench::RawWeightedWalk(*b.db);
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RawStockQueryMode)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_SorvoTotal/2000", "BM_RawTotal/2000"}, {"BM_SorvoSum/2000", "BM_RawTotal/2000"},
                {"BM_SorvoSumTill/2000", "BM_RawTotal/2000"},
                {"BM_SorvoStockQueryMode/10000", "BM_RawStockQueryMode/10000"})
