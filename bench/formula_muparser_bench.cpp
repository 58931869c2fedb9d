// Prepared formula evaluation side by side with muparser on the same expressions, in alternating rounds
// (bench/BenchRounds.h; --rounds=N, --iterations=N): five expressions a form uses, arithmetic with
// parentheses, a condition (IIF against muparser's "?:"), a percentage (on a price and cost whose quotient
// terminates, 80 and 62.5, and on one whose quotient does not, 240 and 180.5), a rounding (Round against a
// function defined for muparser) and a date difference (date variables against day numbers), each also
// with the variables set from texts that change at every evaluation (16 sets of them, as a form hands the
// evaluator its fields' values) and the value's text read after it: muparser's side reads the same texts
// into its variables (std::from_chars; a date to its day number) and writes its double as text with 15
// significant digits (std::to_chars), as a program does that takes and gives texts; --row=N runs one of
// them. Then an evaluator built and freed with the same variables (the formula evaluator and the
// transaction evaluator, as a service call builds them) against a muparser parser made and freed with
// the same variables and function defined (--row=7). --benchmark runs the Google Benchmark pair instead
// (with its own flags).
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <charconv>
#include <chrono>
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

// A variable that a row sets from text before each evaluation: its name, its type ('n' or 'd') and its 16
// texts, taken in turn.
struct Varying {
    const char* name;
    char type;
    const char* const* texts;
};
constexpr int kSets = 16;
const char* const kQty[kSets] = {"12", "3", "25", "7", "40", "1",  "18", "9",
                                 "30", "5", "14", "2", "60", "11", "8",  "21"};
const char* const kRate[kSets] = {"7.25", "12.5", "0.75", "3.2",  "19.99", "100",  "4.5", "0.05",
                                  "8",    "2.25", "15.6", "33.3", "1.1",   "6.75", "9.5", "0.5"};
const char* const kTax[kSets] = {"3.5", "0",  "1.25", "10",  "2.75", "0.5",  "7",   "4.2",
                                 "0.1", "12", "5",    "6.6", "3",    "0.25", "8.8", "1"};
// Prices whose quotients terminate (powers of 2 and 5), and prices whose quotients do not.
const char* const kPrice[kSets] = {"80", "40",  "125", "200", "64", "16",  "250", "50",
                                   "20", "320", "10",  "500", "32", "100", "25",  "160"};
const char* const kCost[kSets] = {"62.5", "31.25", "99.9", "150", "48", "12.5", "199.99", "42",
                                  "15.5", "250",   "7.25", "420", "30", "64.5", "18.75",  "120"};
const char* const kPriceRecurring[kSets] = {"240", "90",  "330", "21", "75",  "180", "45",  "63",
                                            "120", "270", "99",  "15", "210", "36",  "150", "27"};
const char* const kCostRecurring[kSets] = {"180.5", "70.25", "250", "14.5",  "60",  "133.3", "31",    "50.5",
                                           "89.9",  "200",   "77",  "11.25", "160", "28.8",  "112.5", "20"};
const char* const kInvDate[kSets] = {"01/03/2024", "15/01/2024", "29/02/2024", "31/12/2023",
                                     "10/06/2024", "01/01/2025", "20/07/2024", "05/05/2024",
                                     "28/02/2023", "11/11/2024", "30/09/2024", "01/04/2024",
                                     "17/08/2024", "03/03/2025", "22/10/2024", "09/12/2024"};
const char* const kDueDate[kSets] = {"15/04/2024", "14/02/2024", "31/03/2024", "31/01/2024",
                                     "10/07/2024", "31/01/2025", "19/09/2024", "04/06/2024",
                                     "01/03/2023", "11/12/2024", "30/10/2024", "01/05/2024",
                                     "16/09/2024", "02/04/2025", "21/11/2024", "08/01/2025"};

// What a program that reads dates as texts does for muparser: "dd/mm/yyyy" as days since 30/12/1899.
double DayNumber(const char* text) {
    const char* end = text + std::strlen(text);
    unsigned d = 0, m = 0;
    int y = 0;
    const char* at = std::from_chars(text, end, d).ptr + 1;
    at = std::from_chars(at, end, m).ptr + 1;
    std::from_chars(at, end, y);
    using namespace std::chrono;
    return (sys_days(year{y} / month{m} / day{d}) - sys_days(year{1899} / December / 30)).count();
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
// give the expected value first, and the same text for each set of the varying variables' values.
int CompareOne(const char* label, const benchrounds::Options& options, const std::string& formula,
               const std::string& muparser, const std::string& want, const char* price, const char* cost,
               const std::vector<Varying>& varying) {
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
    // Set k of the varying variables on each side: ours as a form registers its fields' values (the
    // position of each kept from its last registration), muparser's read from the texts.
    std::vector<int> at(varying.size(), -1);
    const auto setOurs = [&](int k) {
        for (size_t v = 0; v < varying.size(); ++v)
            at[v] = f.s.ev->RegisterVarAt(at[v], varying[v].name, varying[v].type, varying[v].texts[k]);
    };
    std::vector<double*> target;
    for (const Varying& v : varying) target.push_back(m.p.GetVar().at(v.name));
    const auto setRaw = [&](int k) {
        for (size_t v = 0; v < varying.size(); ++v) {
            const char* text = varying[v].texts[k];
            if (varying[v].type == 'd')
                *target[v] = DayNumber(text);
            else
                std::from_chars(text, text + std::strlen(text), *target[v]);
        }
    };
    std::string rawValue;
    const auto writeRawValue = [&] {
        char buf[32];
        const auto written = std::to_chars(buf, buf + sizeof buf, m.p.Eval(), std::chars_format::general, 15);
        rawValue.assign(buf, written.ptr);
    };
    // Both sides give the same text for every set.
    for (int k = 0; k < kSets && !varying.empty(); ++k) {
        setOurs(k);
        f.s.ev->EvalPrepared(f.h);
        setRaw(k);
        writeRawValue();
        if (f.s.ev->ValueText() != rawValue) {
            std::printf("%s, set %d: formula gave %s, muparser %s\n", label, k, f.s.ev->ValueText().c_str(),
                        rawValue.c_str());
            return 1;
        }
    }
    double sink = 0;
    size_t length = 0;
    // 1,000 evaluations a call, so that the clock's cost stays out of a side's time; then the same with
    // the variables set from the next set's texts before each evaluation and the value's text read after
    // it, as a form that takes its fields' values and shows or stores the result does.
    benchrounds::Compare(
        label, options, 50,
        [&] {
            for (int i = 0; i < 1000; ++i) f.s.ev->EvalPrepared(f.h);
        },
        [&] {
            for (int i = 0; i < 1000; ++i) sink += m.p.Eval();
        });
    benchrounds::Compare(
        "  values from texts, the value's text", options, 50,
        [&] {
            for (int i = 0; i < 1000; ++i) {
                setOurs(i % kSets);
                f.s.ev->EvalPrepared(f.h);
                length += f.s.ev->ValueText().size();
            }
        },
        [&] {
            for (int i = 0; i < 1000; ++i) {
                setRaw(i % kSets);
                writeRawValue();
                length += rawValue.size();
            }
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
    // The variables each row reads, with their 16 texts.
    const Varying qty{"qty", 'n', kQty}, rate{"rate", 'n', kRate}, tax{"tax", 'n', kTax};
    const std::vector<Varying> amounts{qty, rate, tax}, rounded{qty, rate},
        margin{{"price", 'n', kPrice}, {"cost", 'n', kCost}},
        recurring{{"price", 'n', kPriceRecurring}, {"cost", 'n', kCostRecurring}},
        dates{{"invdate", 'd', kInvDate}, {"duedate", 'd', kDueDate}};
    struct Row {
        const char* label;
        const char* formula;
        const char* muparser;
        const char* want;
        const std::vector<Varying>& varying;
        const char* price = "80";
        const char* cost = "62.5";
    };
    const Row rows[] = {
        {"arithmetic, (qty*rate+tax)*1.05-abs(qty)/2", "(qty*rate+tax)*1.05-abs(qty)/2",
         "(qty*rate+tax)*1.05-abs(qty)/2", "89.025", amounts},
        {"condition, IIF(qty>rate,qty*rate,tax)", "IIF(qty>rate,qty*rate,tax)", "qty>rate ? qty*rate : tax",
         "87", amounts},
        {"percentage, (price-cost)/price*100", "(price-cost)/price*100", "(price-cost)/price*100", "21.875",
         margin},
        {"percentage, (price-cost)/price*100 on 240 and 180.5", "(price-cost)/price*100",
         "(price-cost)/price*100", "24.7916666666667", recurring, "240", "180.5"},
        {"rounding, Round(qty*rate*1.05,2)", "Round(qty*rate*1.05,2)", "round(qty*rate*1.05,2)", "91.35",
         rounded},
        {"date difference, duedate-invdate", "duedate-invdate", "duedate-invdate", "45", dates},
    };
    std::printf("times per 1,000 evaluations\n");
    int failures = 0;
    for (size_t k = 0; k < std::size(rows); ++k)
        if (row == 0 || row == static_cast<int>(k) + 1)
            failures += CompareOne(rows[k].label, options, rows[k].formula, rows[k].muparser, rows[k].want,
                                   rows[k].price, rows[k].cost, rows[k].varying);
    if (row == 0 || row == static_cast<int>(std::size(rows)) + 1) {
        std::printf("times per 100 evaluators\n");
        failures += CompareBuilt(options);
    }
    return failures;
}
