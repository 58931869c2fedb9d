// The field dependency analysis on the document road, as the form data service runs it on every form it
// serves: model, analysis and completion of the document for forms of 50, 150 and 300 fields. Prints the
// time per field of each size and the ratio of the time per field at 300 fields to that at 50 (expected
// to stay within 2).
//
// The forms: a header DC whose select field reads an application variable, then groups of five fields
// (an entered number, two expressions over it, a select field whose SQL names the group's first field
// and the header field, and a field filled from that one), the second half in a grid DC filled by a
// firm-bind fill grid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/BenchRatio.h"
#include "definitions/uGetDependencies.h"
#include "platform/Concat.h"
#include "platform/Xml.h"
#include "tests/definitions/DependencyTestSupport.h"

namespace {

using namespace deptest;

std::string MakeForm(int fields) {
    std::string body =
        Dc(1) + Fld("hdr", 1, "Character", "Select", SelectSql("select c from t where r = {region}"));
    int dc = 1;
    for (int i = 1; i < fields; ++i) {
        if (dc == 1 && i >= fields / 2) body += Dc(dc = 2, "", true);
        const int g = i - (i - 1) % 5;  // first field of the group
        const std::string n = platform::Concat("f", std::to_string(i)),
                          first = platform::Concat("f", std::to_string(g));
        switch ((i - 1) % 5) {
            case 0:
                body += Fld(n, dc, "Numeric");
                break;
            case 1:
                body += Fld(n, dc, "Numeric", "Calculate", "", first + " * 2");
                break;
            case 2:
                body += Fld(n, dc, "Numeric", "Calculate", "", first + " + f" + std::to_string(i - 1));
                break;
            case 3:
                body += Fld(n, dc, "Character", "Select",
                            SelectSql("select c from t where a = :" + first + " and h = {hdr}"));
                break;
            default:
                body += Fld(n, dc, "Character", "Fill", "<a27>f" + std::to_string(i - 1) + "</a27>");
                break;
        }
    }
    body +=
        "<fg cat=\"fillgrid\"><a1>fg</a1><a5><l>select x from t where h = :hdr</l></a5><a6>dc2</a6>"
        "<a7><f" +
        std::to_string(fields - 1) + ">x</f" + std::to_string(fields - 1) + "></a7><a14>True</a14></fg>";
    return Form(body);
}

void BM_GetDependencies(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string xml = MakeForm(n);
    DependencySession s;
    for (auto _ : state) {
        state.PauseTiming();
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(xml);
        state.ResumeTiming();
        TGetDependencies d(s.provider.get(), "ord", doc);
        d.GetDependencies();
        benchmark::DoNotOptimize(d.FldsList().size());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_GetDependencies)->Arg(50)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    std::printf("\n");
    double perField[3] = {0, 0, 0};
    const int sizes[3] = {50, 150, 300};
    for (int i = 0; i < 3; ++i) {
        const double t = reporter.Median("BM_GetDependencies/" + std::to_string(sizes[i])).real;
        perField[i] = t / sizes[i];
        if (t > 0) std::printf("time per field at %d fields: %.1f us\n", sizes[i], perField[i] * 1e3);
    }
    if (perField[0] > 0 && perField[2] > 0)
        std::printf("ratio per field 300/50 = %.2f (target <= 2)\n", perField[2] / perField[0]);
    benchmark::Shutdown();
    return 0;
}
