// Pattern for the benchmarks: one program per library, Google Benchmark, run by hand or by a script.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Exception.h"

static void BM_ExceptionMessage(benchmark::State& state) {
    for (auto _ : state) {
        try {
            throw platform::EConvertError("'x' is not a valid integer value");
        } catch (const platform::Exception& e) {
            benchmark::DoNotOptimize(e.Message());
        }
    }
}
BENCHMARK(BM_ExceptionMessage);
