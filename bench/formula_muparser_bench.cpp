// Prepared formula evaluation side by side with muparser on the same numeric expression; the ratio
// benchmark times both in turn and reports how many times slower the formula engine is.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <time.h>

#include "bench/FormulaBenchSupport.h"

namespace {

using formulabench::BenchSession;

struct Muparser {
    Muparser() {
        p.DefineVar("qty", &qty);
        p.DefineVar("rate", &rate);
        p.DefineVar("tax", &tax);
        p.SetExpr(formulabench::MuparserExpression);
    }
    double qty = 12, rate = 7.25, tax = 3.5;
    mu::Parser p;
};

struct Formula {
    Formula() {
        s.ev->RegisterVar("qty", 'n', "12");
        s.ev->RegisterVar("rate", 'n', "7.25");
        s.ev->RegisterVar("tax", 'n', "3.5");
        h = s.ev->Prepare(formulabench::Expression);
    }
    BenchSession s;
    int h = -1;
};

void BM_Muparser(benchmark::State& state) {
    Muparser m;
    for (auto _ : state) benchmark::DoNotOptimize(m.p.Eval());
    state.counters["evals_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Muparser);

void BM_FormulaEvalPrepared(benchmark::State& state) {
    Formula f;
    for (auto _ : state) {
        f.s.ev->EvalPrepared(f.h);
        benchmark::DoNotOptimize(f.s.ev->FValue);
    }
    state.counters["evals_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormulaEvalPrepared);

void BM_RatioToMuparser(benchmark::State& state) {
    Muparser m;
    Formula f;
    // CPU time of this thread, so that other load on the machine does not enter the ratio.
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    constexpr int n = 50000;
    double ratio = 0;
    for (auto _ : state) {
        const double t0 = cpu();
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(m.p.Eval());
        const double t1 = cpu();
        for (int i = 0; i < n; ++i) f.s.ev->EvalPrepared(f.h);
        const double t2 = cpu();
        ratio = (t2 - t1) / (t1 - t0);
    }
    if (f.s.ev->Value() != "89.025") state.SkipWithError(("formula gave " + f.s.ev->Value()).c_str());
    state.counters["times_muparser"] = ratio;
}
BENCHMARK(BM_RatioToMuparser)->Iterations(5);

}  // namespace
