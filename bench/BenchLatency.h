#pragma once
// The latency percentiles of one benchmark thread's calls as counters p50_us, p95_us and p99_us (each
// thread's percentile, averaged over the threads), and those of all threads' calls pooled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace benchlatency {

inline void SetPercentiles(benchmark::State& state, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    auto at = [&micros](double quantile) {
        return micros.empty() ? 0.0 : micros[static_cast<size_t>(quantile * (micros.size() - 1))];
    };
    state.counters["p50_us"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p95_us"] = benchmark::Counter(at(0.95), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
}

// The calls of every thread of a run pooled, for percentiles over all of them: each thread adds its calls'
// times in its loop, and thread 0 sets after its loop the counters pooled_p50_us, pooled_p99_us and
// p99_p50 (their ratio). Thread 0 empties the pool before its loop; the loop of every thread starts and
// ends at a barrier of all threads, so no thread adds before it is emptied or after it is read.
class PooledLatency {
public:
    void Begin(const benchmark::State& state) {
        if (state.thread_index() != 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        micros_.clear();
    }
    void Add(double micros) {
        std::lock_guard<std::mutex> lock(mutex_);
        micros_.push_back(micros);
    }
    void End(benchmark::State& state) {
        if (state.thread_index() != 0) return;
        std::vector<double> all;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            all.swap(micros_);
        }
        std::sort(all.begin(), all.end());
        auto at = [&all](double quantile) {
            return all.empty() ? 0.0 : all[static_cast<size_t>(quantile * (all.size() - 1))];
        };
        const double p50 = at(0.50), p99 = at(0.99);
        // Counters add up over the threads: the others set none.
        state.counters["pooled_p50_us"] = p50;
        state.counters["pooled_p99_us"] = p99;
        state.counters["p99_p50"] = p50 > 0 ? p99 / p50 : 0.0;
    }

private:
    std::mutex mutex_;
    std::vector<double> micros_;
};

}  // namespace benchlatency
