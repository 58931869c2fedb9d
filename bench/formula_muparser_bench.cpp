// Prepared formula evaluation side by side with muparser on the same expressions, in alternating rounds
// (bench/BenchRounds.h; --rounds=N, --iterations=N): five expressions a form uses, arithmetic with
// parentheses, a condition (IIF against muparser's "?:"), a percentage (on a price and cost whose quotient
// terminates, 80 and 62.5, and on one whose quotient does not, 240 and 180.5), a rounding (Round against a
// function defined for muparser) and a date difference (date variables against day numbers), each also
// with the value's text read after every evaluation (muparser's side answers its double); --row=N runs
// one of them. Then an evaluator built and freed with the same variables (the formula evaluator and the
// transaction evaluator, as a service call builds them) against a muparser parser made and freed with
// the same variables and function defined (--row=7). --benchmark runs the Google Benchmark pair instead
// (with its own flags).
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchRounds.h"
#include "bench/FormulaBenchSupport.h"
#include "formula/USorvoEVAL.h"

namespace {

using formulabench::BenchSession;

// What a user gives muparser for the formula language's Round(value, decimals).
double Round(double v, double decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// The variables both sides read: numbers, and two dates (days since 30/12/1899 on muparser's side).
struct Muparser {
    explicit Muparser(const std::string& expr, double priceValue = 80, double costValue = 62.5)
        : price(priceValue), cost(costValue) {
        p.DefineVar("qty", &qty);
        p.DefineVar("rate", &rate);
        p.DefineVar("tax", &tax);
        p.DefineVar("price", &price);
        p.DefineVar("cost", &cost);
        p.DefineVar("invdate", &invdate);
        p.DefineVar("duedate", &duedate);
        p.DefineFun("round", Round);
        p.SetExpr(expr);
    }
    double qty = 12, rate = 7.25, tax = 3.5, price, cost;
    double invdate = 45352, duedate = 45397;  // 01/03/2024, 15/04/2024
    mu::Parser p;
};

struct Formula {
    explicit Formula(const std::string& expr, const char* priceText = "80", const char* costText = "62.5") {
        s.ev->RegisterVar("qty", 'n', "12");
        s.ev->RegisterVar("rate", 'n', "7.25");
        s.ev->RegisterVar("tax", 'n', "3.5");
        s.ev->RegisterVar("price", 'n', priceText);
        s.ev->RegisterVar("cost", 'n', costText);
        s.ev->RegisterVar("invdate", 'd', "01/03/2024");
        s.ev->RegisterVar("duedate", 'd', "15/04/2024");
        h = s.ev->Prepare(expr);
    }
    BenchSession s;
    int h = -1;
};

void BM_Muparser(benchmark::State& state) {
    Muparser m(formulabench::MuparserExpression);
    for (auto _ : state) benchmark::DoNotOptimize(m.p.Eval());
    state.counters["evals_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Muparser);

void BM_FormulaEvalPrepared(benchmark::State& state) {
    Formula f(formulabench::Expression);
    for (auto _ : state) {
        f.s.ev->EvalPrepared(f.h);
        benchmark::DoNotOptimize(f.s.ev->ValueText());
    }
    state.counters["evals_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormulaEvalPrepared);

// The variables of the rows above, as a form defines them.
void DefineVariables(TEVAL& ev) {
    ev.RegisterVar("qty", 'n', "12");
    ev.RegisterVar("rate", 'n', "7.25");
    ev.RegisterVar("tax", 'n', "3.5");
    ev.RegisterVar("price", 'n', "80");
    ev.RegisterVar("cost", 'n', "62.5");
    ev.RegisterVar("invdate", 'd', "01/03/2024");
    ev.RegisterVar("duedate", 'd', "15/04/2024");
}

// An evaluator made with the variables and freed, 100 a call, against muparser's parser made with the
// same variables and its round function and freed; both sides check one evaluation first.
int CompareBuilt(const benchrounds::Options& options) {
    BenchSession s;
    {
        TEVAL ev(s.provider.get());
        DefineVariables(ev);
        Muparser m(formulabench::MuparserExpression);
        if (!ev.Evaluate(formulabench::Expression) || ev.Value() != "89.025" || m.p.Eval() != 89.025) {
            std::printf("evaluator built: formula gave %s, muparser %.17g\n", ev.Value().c_str(), m.p.Eval());
            return 1;
        }
    }
    size_t sink = 0;
    const auto raw = [&] {
        for (int i = 0; i < 100; ++i) {
            Muparser m(formulabench::MuparserExpression);
            sink += m.p.GetVar().size();
        }
    };
    // 100 evaluators of the kind E made with the variables and freed.
    const auto built = [&]<typename E>() {
        return [&] {
            for (int i = 0; i < 100; ++i) {
                E ev(s.provider.get());
                DefineVariables(ev);
                sink += static_cast<size_t>(ev.VarCount());
            }
        };
    };
    benchrounds::Compare("evaluator built and freed (x100)", options, 20, built.operator()<TEVAL>(), raw);
    benchrounds::Compare("  transaction evaluator (x100)", options, 20, built.operator()<TSorvoEVAL>(), raw);
    return sink == 0;
}

// One comparison, with price and cost given as texts (both sides read the same numbers): both sides must
// give the expected value first.
int CompareOne(const char* label, const benchrounds::Options& options, const std::string& formula,
               const std::string& muparser, const std::string& want, const char* price, const char* cost) {
    Muparser m(muparser, std::strtod(price, nullptr), std::strtod(cost, nullptr));
    Formula f(formula, price, cost);
    f.s.ev->EvalPrepared(f.h);
    const double raw = m.p.Eval();
    char rawText[32];
    std::snprintf(rawText, sizeof rawText, "%.15g", raw);
    if (f.s.ev->Value() != want || rawText != std::string(want)) {
        std::printf("%s: formula gave %s, muparser %.17g, expected %s\n", label, f.s.ev->Value().c_str(), raw,
                    want.c_str());
        return 1;
    }
    double sink = 0;
    size_t length = 0;
    // 1,000 evaluations a call, so that the clock's cost stays out of a side's time; then the same with
    // the value's text read after each evaluation, as a form that shows or stores the value does.
    benchrounds::Compare(
        label, options, 50,
        [&] {
            for (int i = 0; i < 1000; ++i) f.s.ev->EvalPrepared(f.h);
        },
        [&] {
            for (int i = 0; i < 1000; ++i) sink += m.p.Eval();
        });
    benchrounds::Compare(
        "  with the value's text", options, 50,
        [&] {
            for (int i = 0; i < 1000; ++i) {
                f.s.ev->EvalPrepared(f.h);
                length += f.s.ev->ValueText().size();
            }
        },
        [&] {
            for (int i = 0; i < 1000; ++i) sink += m.p.Eval();
        });
    return sink == 0 || length == 0;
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
    // --row=N: that comparison only (an instruction count of one row, say)
    int row = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--row=", 6) == 0) row = std::atoi(argv[i] + 6);
    struct Row {
        const char* label;
        const char* formula;
        const char* muparser;
        const char* want;
        const char* price = "80";
        const char* cost = "62.5";
    };
    const Row rows[] = {
        {"arithmetic, (qty*rate+tax)*1.05-abs(qty)/2", "(qty*rate+tax)*1.05-abs(qty)/2",
         "(qty*rate+tax)*1.05-abs(qty)/2", "89.025"},
        {"condition, IIF(qty>rate,qty*rate,tax)", "IIF(qty>rate,qty*rate,tax)", "qty>rate ? qty*rate : tax",
         "87"},
        {"percentage, (price-cost)/price*100", "(price-cost)/price*100", "(price-cost)/price*100", "21.875"},
        {"percentage, (price-cost)/price*100 on 240 and 180.5", "(price-cost)/price*100",
         "(price-cost)/price*100", "24.7916666666667", "240", "180.5"},
        {"rounding, Round(qty*rate*1.05,2)", "Round(qty*rate*1.05,2)", "round(qty*rate*1.05,2)", "91.35"},
        {"date difference, duedate-invdate", "duedate-invdate", "duedate-invdate", "45"},
    };
    std::printf("times per 1,000 evaluations\n");
    int failures = 0;
    for (size_t k = 0; k < std::size(rows); ++k)
        if (row == 0 || row == static_cast<int>(k) + 1)
            failures += CompareOne(rows[k].label, options, rows[k].formula, rows[k].muparser, rows[k].want,
                                   rows[k].price, rows[k].cost);
    if (row == 0 || row == static_cast<int>(std::size(rows)) + 1) {
        std::printf("times per 100 evaluators\n");
        failures += CompareBuilt(options);
    }
    return failures;
}
