// The walk of an action node list: Execute over 100 and 1,000 steps (blocks of an if with a comparison, a
// task that adds a command, an else with another task, and an end), beside the same transitions and
// command texts run as a plain loop over the ops. The per_step counter is the figure to compare across the
// sizes: the walk is linear when it stays flat (the ratio BM_EngineWalk/1000 / BM_EngineWalk/100 is then
// about 10).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "bench/BenchRatio.h"
#include "formula/USorvoEVAL.h"
#include "platform/Xml.h"
#include "tests/formula/EvalTestSupport.h"

namespace {

// The ops of a block: if, do, else, do, end.
const int kBlock[] = {0, 5, 1, 5, 8};

std::string ActionXml(int steps) {
    std::string x = "<act localnum=\"1\">";
    for (int i = 0; i < steps; ++i) {
        const int op = kBlock[i % 5];
        if (op == 0)
            x += "<s op=\"0\">amount &gt;= " + std::to_string(i % 200) + "</s>";
        else if (op == 5)
            x += std::string("<s op=\"5\" task=\"") + (i % 5 == 1 ? "new" : "clear form") + "\"/>";
        else
            x += "<s op=\"" + std::to_string(op) + "\"/>";
    }
    return x + "</act>";
}

void PerStep(benchmark::State& state, int steps) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * steps);
    state.counters["per_step"] = benchmark::Counter(
        steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EngineWalk(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    evaltest::EvalSession s;
    s.gf().DoDebug->writelog = false;
    TDoCoreAction engine(s.provider.get());
    engine.CoreParser->RegisterVar("amount", 'n', "150");
    const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(ActionXml(steps));
    engine.root = doc.DocumentElement();
    for (auto _ : state) {
        engine.cmdnode = TDoCoreAction::CommandOpening;
        benchmark::DoNotOptimize(engine.Execute());
    }
    PerStep(state, steps);
}

// The same walk without the engine: the ops from a vector, the comparison of two texts, the command text
// appended.
void BM_RawWalk(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    std::vector<int> ops;
    std::vector<std::string> rights;
    for (int i = 0; i < steps; ++i) {
        ops.push_back(kBlock[i % 5]);
        rights.push_back(std::to_string(i % 200));
    }
    const std::string amount = "150";
    for (auto _ : state) {
        std::string cmdnode = TDoCoreAction::CommandOpening;
        bool active = true, taken = false;
        for (int i = 0; i < steps; ++i) {
            switch (ops[static_cast<size_t>(i)]) {
                case 0:
                    active = taken = amount >= rights[static_cast<size_t>(i)];
                    break;
                case 1:
                    active = !taken;
                    taken = true;
                    break;
                case 5:
                    if (active)
                        cmdnode += i % 5 == 1 ? "{\"cmd\":\"new\",\"cmdval\":\"new\"},"
                                              : "{\"cmd\":\"clear\",\"cmdval\":\"clear form\"},";
                    break;
                default:
                    active = true;
                    taken = false;
            }
        }
        benchmark::DoNotOptimize(cmdnode);
    }
    PerStep(state, steps);
}

BENCHMARK(BM_EngineWalk)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawWalk)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

QO_BENCH_RATIOS({"BM_EngineWalk/100", "BM_RawWalk/100"}, {"BM_EngineWalk/1000", "BM_RawWalk/1000"},
                {"BM_EngineWalk/1000", "BM_EngineWalk/100"})
