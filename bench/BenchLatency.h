#pragma once
// The latency percentiles of one benchmark thread's calls as counters p50_us, p95_us and p99_us (each
// thread's percentile, averaged over the threads).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace benchlatency {

inline void SetPercentiles(benchmark::State& state, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    auto at = [&micros](double q) {
        return micros.empty() ? 0.0 : micros[static_cast<size_t>(q * (micros.size() - 1))];
    };
    state.counters["p50_us"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p95_us"] = benchmark::Counter(at(0.95), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
}

}  // namespace benchlatency
