// Prepared evaluation of formulas against direct evaluation, by expression length and by the number of
// registered variables; prepared text, condition and date expressions; the preparation of many folded calls.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/FormulaBenchSupport.h"
#include "platform/Concat.h"

namespace {

using formulabench::BenchSession;

void SetVariables(TEVAL& e) {
    e.RegisterVar("qty", 'n', "12");
    e.RegisterVar("rate", 'n', "7.25");
    e.RegisterVar("tax", 'n', "3.5");
    e.RegisterVar("name", 'c', "Widget");
    e.RegisterVar("dt", 'd', "31/12/2023");
    e.RegisterVar("dt0", 'd', "30/11/2023");
}

// One prepared expression run again and again, its value checked first: the arithmetic one, and texts, a
// condition and dates.
void EvalPreparedOf(benchmark::State& state, const std::string& expr, const std::string& want) {
    BenchSession s;
    SetVariables(*s.ev);
    const int h = s.ev->Prepare(expr);
    s.ev->EvalPrepared(h);
    if (s.ev->Value() != want) state.SkipWithError((expr + " gave " + s.ev->Value()).c_str());
    for (auto _ : state) {
        s.ev->EvalPrepared(h);
        benchmark::DoNotOptimize(s.ev->ValueText());
    }
}
void BM_EvalPreparedText(benchmark::State& state) {
    EvalPreparedOf(state, "Upper(name)+{ - }+SubStr(name,1,3)+{!}", "WIDGET - Wid!");
}
BENCHMARK(BM_EvalPreparedText);
void BM_EvalPreparedIif(benchmark::State& state) {
    EvalPreparedOf(state, "IIF(qty>rate,{more},{less})+IIF(tax>rate,{!},{.})", "more.");
}
BENCHMARK(BM_EvalPreparedIif);
void BM_EvalPreparedDate(benchmark::State& state) {
    EvalPreparedOf(state, "AddToDate(dt,30)-dt0", "61");
}
BENCHMARK(BM_EvalPreparedDate);
void BM_EvalPreparedDateCompare(benchmark::State& state) {
    EvalPreparedOf(state, "IIF(dt>dt0,DTOC(dt),DTOC(dt0))", "31/12/2023");
}
BENCHMARK(BM_EvalPreparedDateCompare);

void BM_EvalPrepared(benchmark::State& state) {
    EvalPreparedOf(state, formulabench::Expression, "89.025");
    state.counters["evals_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvalPrepared);

void BM_Evaluate(benchmark::State& state) {
    BenchSession s;
    SetVariables(*s.ev);
    for (auto _ : state) {
        s.ev->Evaluate(formulabench::Expression);
        benchmark::DoNotOptimize(s.ev->ValueText());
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
        benchmark::DoNotOptimize(s.ev->ValueText());
    }
    state.counters["tokens"] = static_cast<double>(expr.size());
}
BENCHMARK(BM_EvalPreparedTokens)->Arg(11)->Arg(101);

// The shared expression with range(0) further variables registered before it.
void BM_EvalPreparedVariables(benchmark::State& state) {
    BenchSession s;
    for (int i = 0; i < state.range(0); ++i)
        s.ev->RegisterVar(platform::Concat("v", std::to_string(i)), 'n', std::to_string(i));
    SetVariables(*s.ev);
    const int h = s.ev->Prepare(formulabench::Expression);
    for (auto _ : state) {
        s.ev->EvalPrepared(h);
        benchmark::DoNotOptimize(s.ev->ValueText());
    }
}
BENCHMARK(BM_EvalPreparedVariables)->Arg(10)->Arg(1000);

// The preparation of an expression of range(0) calls folded into its walk on numbers (abs(1)+abs(1)+...,
// or iif(1,1,0)+... with range(1) set), beside the direct evaluation of the same text: both grow linearly
// with the calls. Each round takes a fresh evaluator, made and freed outside the timing.
void FoldedCallsOf(benchmark::State& state, bool prepare) {
    const char* call = state.range(1) ? "iif(1,1,0)+" : "abs(1)+";
    std::string expr;
    for (int64_t i = 0; i < state.range(0); ++i) expr += call;
    expr += "1";
    const auto run = [&](BenchSession& s) {
        return prepare ? s.ev->EvalPrepared(s.ev->Prepare(expr)) : s.ev->Evaluate(expr);
    };
    {
        // both roads give the same value (what iif's result adds up to is the language's reading)
        BenchSession s;
        const std::string direct = s.ev->Evaluate(expr) ? s.ev->Value() : "no value";
        if (!run(s) || s.ev->Value() != direct || direct.empty())
            state.SkipWithError(("gave " + s.ev->Value() + ", the direct road " + direct).c_str());
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchSession s;
            state.ResumeTiming();
            benchmark::DoNotOptimize(run(s));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["calls"] = static_cast<double>(state.range(0));
}
void BM_PrepareFoldedCalls(benchmark::State& state) {
    FoldedCallsOf(state, true);
}
BENCHMARK(BM_PrepareFoldedCalls)
    ->Args({10000, 0})
    ->Args({40000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);
void BM_EvaluateFoldedCalls(benchmark::State& state) {
    FoldedCallsOf(state, false);
}
BENCHMARK(BM_EvaluateFoldedCalls)
    ->Args({10000, 0})
    ->Args({40000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
