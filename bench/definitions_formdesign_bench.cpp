// The form definition built from the designer views (XML only, on a scripted connection that answers from
// designer rows) for a form of 50 and of 150 fields: the build must grow linearly with the fields, so the
// program prints the cost per field at 150 over the cost per field at 50 (at most 1.2 is the target).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "definitions/uCreateStructure.h"
#include "tests/definitions/FakeProviderSession.h"
#include "tests/definitions/FormDesignSupport.h"

namespace {

// The designer fixture with `count` fields on the form's two DCs, cycling through the fixture's kinds.
std::vector<formdesign::TableRows> DesignerWithFields(int count) {
    std::vector<formdesign::TableRows> tables = formdesign::LoadDesigner();
    for (formdesign::TableRows& t : tables) {
        if (t.table != "vw_field_informations") continue;
        std::vector<formdesign::Row> form, other;
        for (const formdesign::Row& r : t.rows) (r.front().second == "sord" ? form : other).push_back(r);
        std::vector<formdesign::Row> rows;
        for (int i = 0; i < count; ++i) {
            formdesign::Row r = form[static_cast<size_t>(i) % form.size()];
            for (auto& [column, value] : r) {
                if (column == "name" && i >= static_cast<int>(form.size())) value += std::to_string(i);
                if (column == "sordno" || column == "fldordno") value = std::to_string(i + 1);
            }
            rows.push_back(std::move(r));
        }
        rows.insert(rows.end(), other.begin(), other.end());
        t.rows = std::move(rows);
    }
    return tables;
}

void BM_SaveStructureXml(benchmark::State& state) {
    const int fields = static_cast<int>(state.range(0));
    deftest::FakeProviderSession s("postgre", "lower");
    formdesign::FakeDesigner rows(DesignerWithFields(fields));
    s.fake->onQuery = [&rows](const std::string& sql, const db::Params& params) {
        return rows.Answer(sql, params);
    };
    for (auto _ : state) {
        s.fake->calls.clear();
        TCreateStructure b(s.provider.get());
        b.FName = "sord";
        b.bSkipSaveStructureToDB = true;
        b.SaveStructure("sord");
        benchmark::DoNotOptimize(b.fxml.DocumentElement());
    }
    state.counters["fields"] = fields;
}

BENCHMARK(BM_SaveStructureXml)->Arg(50)->Arg(150)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    const benchratio::Reporter::Times at50 = reporter.Median("BM_SaveStructureXml/50"),
                                      at150 = reporter.Median("BM_SaveStructureXml/150");
    if (at50.real > 0 && at150.real > 0)
        std::printf("\nratio cost per field SaveStructure 150 / 50 = %.2f (CPU time %.2f; target <= 1.2)\n",
                    (at150.real / 150) / (at50.real / 50), (at150.cpu / 150) / (at50.cpu / 50));
    benchmark::Shutdown();
    return 0;
}
