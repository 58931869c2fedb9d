// Prepared evaluation of formulas against direct evaluation, by expression length and by the number of
// registered variables.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/FormulaBenchSupport.h"

namespace {

using formulabench::BenchSession;

void SetVariables(TEVAL& e) {
    e.RegisterVar("qty", 'n', "12");
    e.RegisterVar("rate", 'n', "7.25");
    e.RegisterVar("tax", 'n', "3.5");
}

void BM_EvalPrepared(benchmark::State& state) {
    BenchSession s;
    SetVariables(*s.ev);
    const int h = s.ev->Prepare(formulabench::Expression);
    for (auto _ : state) {
        s.ev->EvalPrepared(h);
        benchmark::DoNotOptimize(s.ev->FValue);
    }
    state.counters["evals_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvalPrepared);

void BM_Evaluate(benchmark::State& state) {
    BenchSession s;
    SetVariables(*s.ev);
    for (auto _ : state) {
        s.ev->Evaluate(formulabench::Expression);
        benchmark::DoNotOptimize(s.ev->FValue);
    }
    state.counters["evals_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Evaluate);

// qty+1+1+... with range(0) tokens.
void BM_EvalPreparedTokens(benchmark::State& state) {
    BenchSession s;
    SetVariables(*s.ev);
    std::string expr = "qty";
    while (static_cast<int64_t>(expr.size()) < state.range(0)) expr += "+1";
    const int h = s.ev->Prepare(expr);
    for (auto _ : state) {
        s.ev->EvalPrepared(h);
        benchmark::DoNotOptimize(s.ev->FValue);
    }
    state.counters["tokens"] = static_cast<double>(expr.size());
}
BENCHMARK(BM_EvalPreparedTokens)->Arg(11)->Arg(101);

// The shared expression with range(0) further variables registered before it.
void BM_EvalPreparedVariables(benchmark::State& state) {
    BenchSession s;
    for (int i = 0; i < state.range(0); ++i) s.ev->RegisterVar("v" + std::to_string(i), 'n', std::to_string(i));
    SetVariables(*s.ev);
    const int h = s.ev->Prepare(formulabench::Expression);
    for (auto _ : state) {
        s.ev->EvalPrepared(h);
        benchmark::DoNotOptimize(s.ev->FValue);
    }
}
BENCHMARK(BM_EvalPreparedVariables)->Arg(10)->Arg(1000);

}  // namespace
