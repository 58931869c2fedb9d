#pragma once
// The main() of a benchmark program that sets our code beside the raw library: after the runs it prints,
// for each pair, the ratio of our time to the raw one ("ratio BM_Ours / BM_Raw = 1.23"), from the medians
// when repetitions were asked for (--benchmark_repetitions=N, best with
// --benchmark_enable_random_interleaving=true on a busy machine), else from the single runs. The ratio is
// of real time (the servers' and peers' time counts as much as ours), followed by the ratio of this
// process's CPU time, and of the PeakBytes counters where both report one.
//
//   QO_BENCH_RATIOS({"BM_XdsFetchWide", "BM_RawLibpqFetchWide"}, ...)
//   QO_BENCH_RATIOS({"BM_Pivot/200", "BM_Pivot/20", 10}, ...)   // per item: "ratio per item ... = 1.05"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

struct Pair {
    std::string ours, raw;
    // How many times the items of `raw` `ours` handles (a size ten times larger: 10); the ratio printed
    // is then the one per item.
    double items = 1;
};

// The console output, and each run's real time kept by the benchmark's name.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // "BM_Name" or "BM_Name/arg": the time and repetition settings are not part of it
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            const auto peak = r.counters.find("PeakBytes");
            const double bytes = peak == r.counters.end() ? 0 : peak->second.value;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    medians_[name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime(), bytes};
            } else {
                times_[name].push_back({r.GetAdjustedRealTime(), r.GetAdjustedCPUTime(), bytes});
            }
        }
    }
    struct Times {
        double real = 0, cpu = 0, peak = 0;
    };
    // The median real and CPU times of the named benchmark's runs; zeros when it did not run.
    Times Median(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        auto t = times_.find(name);
        if (t == times_.end() || t->second.empty()) return {};
        return {MedianOf(t->second, &Times::real), MedianOf(t->second, &Times::cpu),
                MedianOf(t->second, &Times::peak)};
    }

private:
    static double MedianOf(const std::vector<Times>& runs, double Times::*part) {
        std::vector<double> v;
        for (const Times& t : runs) v.push_back(t.*part);
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, Times> medians_;
    std::map<std::string, std::vector<Times>> times_;
};

inline int Main(int argc, char** argv, const std::vector<Pair>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    std::printf("\n");  // after the console's last colour code
    for (const Pair& p : pairs) {
        const Reporter::Times ours = reporter.Median(p.ours), raw = reporter.Median(p.raw);
        if (ours.real > 0 && raw.real > 0 && raw.cpu > 0)
            std::printf("ratio%s %s / %s = %.2f (CPU time %.2f)\n", p.items == 1 ? "" : " per item",
                        p.ours.c_str(), p.raw.c_str(), ours.real / raw.real / p.items,
                        ours.cpu / raw.cpu / p.items);
        if (ours.peak > 0 && raw.peak > 0)
            std::printf("peak memory %s / %s = %.2f\n", p.ours.c_str(), p.raw.c_str(), ours.peak / raw.peak);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchratio

#define QO_BENCH_RATIOS(...)                                \
    int main(int argc, char** argv) {                       \
        return benchratio::Main(argc, argv, {__VA_ARGS__}); \
    }
