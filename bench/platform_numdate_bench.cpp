// Number and date conversions that run once per value in exports, reports and SQL texts; StrToFloat
// beside std::from_chars reading the same texts.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

#include "bench/BenchRatio.h"

#include "platform/DateTime.h"
#include "platform/Numbers.h"

using namespace platform;

static void BM_FormatDateTime(benchmark::State& state) {
    // The pattern below has no field for the last argument, 45, so the text ends at the seconds:
    // 05/01/2024 14:07:09.
    const TDateTime t = EncodeDateTime(2024, 1, 5, 14, 7, 9, 45);
    for (auto _ : state) benchmark::DoNotOptimize(FormatDateTime("dd/mm/yyyy hh:nn:ss", t));
}
BENCHMARK(BM_FormatDateTime);

static void BM_DateTimeToStr(benchmark::State& state) {
    const TDateTime t = EncodeDateTime(2024, 1, 5, 14, 7, 9, 45);
    for (auto _ : state) benchmark::DoNotOptimize(DateTimeToStr(t));
}
BENCHMARK(BM_DateTimeToStr);

static void BM_StrToDateTime(benchmark::State& state) {
    const std::string text = "15/01/2024 10:30:15";
    for (auto _ : state) benchmark::DoNotOptimize(StrToDateTime(text));
}
BENCHMARK(BM_StrToDateTime);

static void BM_FloatToStr(benchmark::State& state) {
    // A mix of short, repeating, large and exponent values; 0.1 + 0.2 is not exactly 0.3 in
    // binary. The index wraps with % 6, so that number must follow the length of the array.
    const double values[] = {12.5, 1.0 / 3, 1234567.891, 1.5e20, 0.1 + 0.2, 42};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(FloatToStr(values[i++ % 6]));
}
BENCHMARK(BM_FloatToStr);

static void BM_FormatFloat(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FormatFloat("#,##0.00", 1234567.891));
}
BENCHMARK(BM_FormatFloat);

// Both StrToFloat and the from_chars loop read this array, which keeps their ratio fair. Adding a
// text means changing % 6 in both.
const std::string kFloatTexts[] = {"12.5", "0.333333333333333", "1234567.891", "1.5E20", "-0.25", "42"};

static void BM_StrToFloat(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(StrToFloat(kFloatTexts[i++ % 6]));
}
BENCHMARK(BM_StrToFloat);

static void BM_RawFromChars(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        const std::string& t = kFloatTexts[i++ % 6];
        double v = 0;
        // The result code is not looked at: the default format reads all six texts, including the
        // exponent in 1.5E20. A leading plus sign would be refused and leave v at 0.
        std::from_chars(t.data(), t.data() + t.size(), v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_RawFromChars);

static void BM_StrToInt(benchmark::State& state) {
    const std::string text = "-123456789";
    for (auto _ : state) benchmark::DoNotOptimize(StrToInt(text));
}
BENCHMARK(BM_StrToInt);

// These strings must match the names BENCHMARK takes from the functions, so rename them together.
QO_BENCH_RATIOS({"BM_StrToFloat", "BM_RawFromChars"})
