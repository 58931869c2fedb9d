// Prepared formula evaluation side by side with muparser on the same numeric expression, in alternating
// rounds (bench/BenchRounds.h; --rounds=N, --iterations=N): the arithmetic expression, and a condition
// (IIF against muparser's "?:"); --row=N runs one of them. --benchmark runs the Google Benchmark pair instead (with its own flags).
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchRounds.h"
#include "bench/FormulaBenchSupport.h"

namespace {

using formulabench::BenchSession;

struct Muparser {
    explicit Muparser(const std::string& expr) {
        p.DefineVar("qty", &qty);
        p.DefineVar("rate", &rate);
        p.DefineVar("tax", &tax);
        p.SetExpr(expr);
    }
    double qty = 12, rate = 7.25, tax = 3.5;
    mu::Parser p;
};

struct Formula {
    explicit Formula(const std::string& expr) {
        s.ev->RegisterVar("qty", 'n', "12");
        s.ev->RegisterVar("rate", 'n', "7.25");
        s.ev->RegisterVar("tax", 'n', "3.5");
        h = s.ev->Prepare(expr);
    }
    BenchSession s;
    int h = -1;
};

void BM_Muparser(benchmark::State& state) {
    Muparser m(formulabench::MuparserExpression);
    for (auto _ : state) benchmark::DoNotOptimize(m.p.Eval());
    state.counters["evals_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Muparser);

void BM_FormulaEvalPrepared(benchmark::State& state) {
    Formula f(formulabench::Expression);
    for (auto _ : state) {
        f.s.ev->EvalPrepared(f.h);
        benchmark::DoNotOptimize(f.s.ev->FValue);
    }
    state.counters["evals_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormulaEvalPrepared);

// One comparison: both sides must give the expected value first.
int CompareOne(const char* label, const benchrounds::Options& options, const std::string& formula,
               const std::string& muparser, const std::string& want) {
    Muparser m(muparser);
    Formula f(formula);
    f.s.ev->EvalPrepared(f.h);
    const double raw = m.p.Eval();
    if (f.s.ev->Value() != want || std::to_string(raw).rfind(want, 0) != 0) {
        std::printf("%s: formula gave %s, muparser %.17g, expected %s\n", label, f.s.ev->Value().c_str(), raw,
                    want.c_str());
        return 1;
    }
    double sink = 0;
    // 1,000 evaluations a call, so that the clock's cost stays out of a side's time.
    benchrounds::Compare(
        label, options, 50,
        [&] {
            for (int i = 0; i < 1000; ++i) f.s.ev->EvalPrepared(f.h);
        },
        [&] {
            for (int i = 0; i < 1000; ++i) sink += m.p.Eval();
        });
    return sink == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    bool google = false;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--benchmark") == 0)
            google = true;
        else
            rest.push_back(argv[i]);
    }
    if (google) {
        int n = static_cast<int>(rest.size());
        benchmark::Initialize(&n, rest.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    const benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    // --row=1 or --row=2: that comparison only (an instruction count of one row, say)
    int row = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--row=", 6) == 0) row = std::atoi(argv[i] + 6);
    std::printf("times per 1,000 evaluations\n");
    int failures = 0;
    if (row != 2)
        failures += CompareOne("arithmetic, (qty*rate+tax)*1.05-abs(qty)/2", options, formulabench::Expression,
                               formulabench::MuparserExpression, "89.025");
    if (row != 1)
        failures += CompareOne("condition, IIF(qty>rate,qty*rate,tax)", options, "IIF(qty>rate,qty*rate,tax)",
                               "qty>rate ? qty*rate : tax", "87");
    return failures;
}
