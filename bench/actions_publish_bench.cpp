// The publisher on the PostgreSQL test server: design-time publish runs of 10 and 100 form entries (each a
// publish file of the form's designer header row; per form the backup and removal of its definition, the
// row write, the rebuild of the form from its designer rows and its history row). The time of an
// iteration is reported per entry, so the ratio of the two sizes shows whether the cost per entry stays
// flat (at most 1.2 is flat). Needs the test servers (scripts/test-servers start; eval
// "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "actions/uDEZPublish.h"
#include "bench/BenchRatio.h"
#include "platform/ClientDataSet.h"
#include "tests/actions/DefsServerCases.h"

namespace {

std::string Form(int i) {
    return "bf" + std::to_string(i);
}

// The publish file of form i's designer header row in `folder`; answers its name.
std::string WritePublishFile(const std::string& folder, int i) {
    platform::TClientDataSet cds;
    cds.AddFieldDef("qopdef_tstructid", platform::TFieldType::ftInteger);
    cds.AddFieldDef("ntransid", platform::TFieldType::ftString, 30);
    cds.AddFieldDef("caption", platform::TFieldType::ftString, 250);
    cds.CreateDataSet();
    cds.AppendRecord({std::to_string(i + 1), Form(i), "Form " + std::to_string(i)});
    cds.SetOptionalParam("designtimedefinition", "true");
    cds.SetOptionalParam("transid", Form(i));
    const std::string name = "ts#" + Form(i) + "#qopdef_tstruct#admin.cds";
    cds.SaveToFile(folder + name);
    return name;
}

void BM_PublishForms(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    const int n = static_cast<int>(state.range(0));
    ivtest::Schema schema(*server, "postgre", formdesigntest::kAppProps);
    ivtest::Conn c(schema, "postgre", *server);
    formdesigntest::Connected(c);
    c.gf().DoDebug->Msg = nullptr;
    const std::string folder = c.work / "publish/";
    platform::ForceDirectories(folder);
    // The forms are copies of the fixture's sales order form, whose map posts to its invoice form.
    formdesigntest::InsertDesigner(schema, "postgre");
    std::string files;
    for (int i = 0; i < n; ++i) {
        defstest::DesignerRowsAs(schema, "postgre", Form(i));
        files += (i ? "," : "") + WritePublishFile(folder, i);
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TDWBPublish p(c.provider.get());
        int published = 0;
        try {
            published = p.ProcessPublishStructure(files, folder).Count();
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (published != n || p.slErrStructs.Count() != 0)
            return state.SkipWithError(("publish failed: " + p.slErrStructs.Text()).c_str());
        state.SetIterationTime(seconds / n);
    }
    state.SetLabel("time per entry");
}

BENCHMARK(BM_PublishForms)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

QO_BENCH_RATIOS({"BM_PublishForms/100", "BM_PublishForms/10"})
