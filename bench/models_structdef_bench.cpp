// The form model on forms of 50 to 500 fields with element-form dependency lists on every field: the
// whole load beside the bare XML parse of the same document (the ratio is printed as "model/parse"), and
// GetField over every field of the form. Both are expected to grow linearly with the fields (see the
// fitted complexity lines).
#include <benchmark/benchmark.h>

#include <string>

#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "tests/models/ModelTestSupport.h"

namespace {

// Groups of five fields in two DCs: the first of a group names the other four as dependants, which name
// only labels and DCs; every field carries an element-form a58.
std::string MakeForm(int fields) {
    std::string x = "<root><big cat=\"tstruct\"><a1>big</a1><a2>Big</a2></big>";
    auto dc = [&](int number, const char* grid) {
        const std::string s = std::to_string(number);
        x += "<dc" + s + " cat=\"dc\"><a3>" + s + "</a3><a5>t" + s + "</a5><a6>" + grid + "</a6></dc" + s +
             ">";
    };
    dc(1, "False");
    for (int i = 0; i < fields; ++i) {
        if (i == fields / 2) dc(2, "True");
        const std::string n = platform::Concat("f", std::to_string(i));
        std::string a58;
        if (i % 5 == 0) {
            a58 = "<a58><e>";
            for (int k = 1; k < 5 && i + k < fields; ++k)
                a58 += platform::Concat(k > 1 ? "," : "", "f", std::to_string(i + k));
            a58 += "</e><dc>2</dc></a58>";
        } else {
            a58 = "<a58><lbl>l" + std::to_string(i) + "</lbl><sf>2</sf></a58>";
        }
        x += "<" + n + " cat=\"field\"><a1>" + n + "</a1><a2>Field " + n +
             "</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5><a6>Calculate</a6><a7/><a9>False</a9><a12>True</a12>"
             "<a13>" +
             n + "+1</a13><a15>True</a15>" + a58 + "</" + n + ">";
    }
    return x + "</root>";
}

void BM_ParseOnly(benchmark::State& state) {
    const std::string xml = MakeForm(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(platform::TXMLDocument::FromXML(xml));
    state.SetComplexityN(state.range(0));
}

void BM_WholeLoad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string xml = MakeForm(n);
    modeltest::ModelSession s;
    double parse = 0, load = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(xml);
        auto t1 = std::chrono::steady_clock::now();
        TStructDef m(*s.provider, "big", "", "", doc);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(m.flds.size());
        parse += std::chrono::duration<double>(t1 - t0).count();
        load += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["model/parse"] = parse > 0 ? load / parse : 0;
    state.counters["us/field"] = benchmark::Counter(load * 1e6 / n / static_cast<double>(state.iterations()));
    state.SetComplexityN(n);
}

void BM_GetFieldEveryField(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    modeltest::ModelSession s;
    TStructDef m(*s.provider, "big", "", "", platform::TXMLDocument::FromXML(MakeForm(n)));
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(platform::Concat("F", std::to_string(i)));
    for (auto _ : state)
        for (const std::string& name : names) benchmark::DoNotOptimize(m.GetField(name));
    state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_ParseOnly)->RangeMultiplier(2)->Range(50, 500)->Arg(500)->Complexity(benchmark::oN);
BENCHMARK(BM_WholeLoad)->RangeMultiplier(2)->Range(50, 500)->Arg(500)->Complexity(benchmark::oN);
BENCHMARK(BM_GetFieldEveryField)->RangeMultiplier(2)->Range(50, 500)->Arg(500)->Complexity(benchmark::oN);
