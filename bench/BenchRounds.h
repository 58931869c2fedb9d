#pragma once
// Our code and the raw library timed in rounds in one process: each round runs both sides the same number
// of times, the side that goes first alternating from round to round, so that a change of the machine's
// load during the run falls on both. After the rounds it prints, per side, the median time of one call and
// the interquartile range of the rounds, and the ratio of the medians with the interquartile range of the
// rounds' own ratios:
//
//   DecompressBytes 100 KB: ours 81.2 us (IQR 79.9-84.0), raw 77.5 us (IQR 76.1-80.2), ratio 1.05
//   (IQR 1.02-1.08)
//
// Command line: --rounds=N (default 31) and --iterations=N (calls per side and round; default chosen per
// comparison), so that a profiler run can be kept short.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace benchrounds {

struct Options {
    int rounds = 31;
    int iterations = 0;  // 0: each comparison's own default
};

inline Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) o.rounds = std::max(1, std::atoi(argv[i] + 9));
        if (std::strncmp(argv[i], "--iterations=", 13) == 0)
            o.iterations = std::max(1, std::atoi(argv[i] + 13));
    }
    return o;
}

struct Spread {
    double median = 0, q1 = 0, q3 = 0;
};

// The median and quartiles (linear interpolation between the closest ranks).
inline Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&v](double quantile) {
        const double pos = quantile * static_cast<double>(v.size() - 1);
        const auto lo = static_cast<std::size_t>(pos);
        const std::size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
    };
    if (v.empty()) return {};
    return {at(0.5), at(0.25), at(0.75)};
}

struct Outcome {
    Spread ours, raw, ratio;  // microseconds per call; the rounds' ratios
};

// Prints the comparison's line from the rounds' times.
inline Outcome Report(const char* label, const std::vector<double>& oursTimes,
                      const std::vector<double>& rawTimes) {
    std::vector<double> ratios;
    for (size_t r = 0; r < oursTimes.size(); ++r) ratios.push_back(oursTimes[r] / rawTimes[r]);
    const Outcome o{SpreadOf(oursTimes), SpreadOf(rawTimes), SpreadOf(ratios)};
    std::printf("%s: ours %.1f us (IQR %.1f-%.1f), raw %.1f us (IQR %.1f-%.1f), ratio %.2f (IQR %.2f-%.2f)\n",
                label, o.ours.median, o.ours.q1, o.ours.q3, o.raw.median, o.raw.q1, o.raw.q3,
                o.ours.median / o.raw.median, o.ratio.q1, o.ratio.q3);
    std::fflush(stdout);
    return o;
}

// Runs the comparison and prints its line; answers the medians and quartiles.
inline Outcome CompareRounds(const char* label, const Options& options, int defaultIterations,
                             const std::function<void()>& ours, const std::function<void()>& raw) {
    const int iterations = options.iterations > 0 ? options.iterations : defaultIterations;
    auto time = [iterations](const std::function<void()>& side) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i) side();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        return spent.count() / iterations;
    };
    ours();  // warm both sides up: first-touch of memory and lazily built tables stay out of the rounds
    raw();
    std::vector<double> oursTimes, rawTimes;
    for (int r = 0; r < options.rounds; ++r) {
        double o = 0, w = 0;
        if (r % 2 == 0) {
            o = time(ours);
            w = time(raw);
        } else {
            w = time(raw);
            o = time(ours);
        }
        oursTimes.push_back(o);
        rawTimes.push_back(w);
    }
    return Report(label, oursTimes, rawTimes);
}

// The same; answers the ratio of the medians.
inline double Compare(const char* label, const Options& options, int defaultIterations,
                      const std::function<void()>& ours, const std::function<void()>& raw) {
    const Outcome o = CompareRounds(label, options, defaultIterations, ours, raw);
    return o.ours.median / o.raw.median;
}

// As Compare, for sides whose every call needs its own starting state: `prepareOurs` / `prepareRaw` run
// before each call of their side, outside the timing. No warm-up calls.
inline Outcome CompareEach(const char* label, const Options& options, int defaultIterations,
                           const std::function<void()>& prepareOurs, const std::function<void()>& ours,
                           const std::function<void()>& prepareRaw, const std::function<void()>& raw) {
    const int iterations = options.iterations > 0 ? options.iterations : defaultIterations;
    auto time = [iterations](const std::function<void()>& prepare, const std::function<void()>& side) {
        double spent = 0;
        for (int i = 0; i < iterations; ++i) {
            prepare();
            const auto start = std::chrono::steady_clock::now();
            side();
            spent +=
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        return spent / iterations;
    };
    std::vector<double> oursTimes, rawTimes;
    for (int r = 0; r < options.rounds; ++r) {
        if (r % 2 == 0) {
            oursTimes.push_back(time(prepareOurs, ours));
            rawTimes.push_back(time(prepareRaw, raw));
        } else {
            rawTimes.push_back(time(prepareRaw, raw));
            oursTimes.push_back(time(prepareOurs, ours));
        }
    }
    return Report(label, oursTimes, rawTimes);
}

}  // namespace benchrounds
