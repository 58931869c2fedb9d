// List helpers of the session object on long delimited lists.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/uGeneralFunctions.h"

namespace {

std::string MakeList(int items, const std::string& sep) {
    std::string s;
    for (int i = 0; i < items; ++i) {
        if (i) s += sep;
        s += "item" + std::to_string(i);
    }
    return s;
}

// Reads every item of the list by position, as callers walk a list until its first empty item.
void BM_GetNthStringWalk(benchmark::State& state) {
    TGeneralFunctions gf;
    const int items = static_cast<int>(state.range(0));
    const std::string list = MakeList(items, ",");
    for (auto _ : state) {
        size_t total = 0;
        for (int i = 1; i <= items; ++i) total += gf.GetNthString(list, i).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(items);
}
BENCHMARK(BM_GetNthStringWalk)->Arg(1000)->Arg(10000)->Complexity();

// One item near the end: the cost of a single lookup grows with the list.
void BM_GetNthStringLast(benchmark::State& state) {
    TGeneralFunctions gf;
    const int items = static_cast<int>(state.range(0));
    const std::string list = MakeList(items, "$#$");
    for (auto _ : state) benchmark::DoNotOptimize(gf.GetNthString(list, items, std::string("$#$")));
    state.SetComplexityN(items);
}
BENCHMARK(BM_GetNthStringLast)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);

void BM_FindAndReplace(benchmark::State& state) {
    TGeneralFunctions gf;
    const int items = static_cast<int>(state.range(0));
    const std::string list = MakeList(items, ",");
    for (auto _ : state) benchmark::DoNotOptimize(gf.FindAndReplace(list, ",", "~@#~"));
    state.SetComplexityN(items);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_FindAndReplace)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);

void BM_ReplaceStr(benchmark::State& state) {
    TGeneralFunctions gf;
    const int items = static_cast<int>(state.range(0));
    const std::string list = MakeList(items, ",,");
    for (auto _ : state) benchmark::DoNotOptimize(gf.ReplaceStr(list, ",,", ","));
    state.SetComplexityN(items);
}
BENCHMARK(BM_ReplaceStr)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

}  // namespace
