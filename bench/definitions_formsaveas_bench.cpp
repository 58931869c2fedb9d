// The form save-as on the PostgreSQL test server: SaveAsTstruct of a form of 50 and of 150 fields (two
// DCs, a master-detail row per field). Items per second count fields; after the runs the program prints
// the cost per field at 150 over that at 50 (linear growth keeps it at or below 1.2).
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/ProviderBenchDb.h"
#include "definitions/uCreateStructure.h"

namespace {

void FormOf(BenchDb& d, int fields) {
    d.admin->ExecuteDirect(
        "insert into qopdef_tstruct (qopdef_tstructid, ntransid, caption) values (1, 'bench', 'Bench')");
    d.admin->ExecuteDirect(
        "insert into qopdef_dc (qopdef_dcid, stransid, name, caption, ctdc, asgrid) values (2, 'bench', "
        "'dc1', 'Head', 1, 'f'), (3, 'bench', 'dc2', 'Lines', 2, 't')");
    d.admin->ExecuteDirect(
        "insert into coretstructhdr (coretstructhdrid, stransid, dcname, name, caption, dcid, datawidth) "
        "select 100 + g, 'bench', case when g % 2 = 0 then 'dc1' else 'dc2' end, 'f' || g, 'Field ' || g, "
        "2 + g % 2, 20 from generate_series(1, " +
        std::to_string(fields) + ") g");
    d.admin->ExecuteDirect(
        "insert into tstruct_mst_details (tstruct_mst_detailsid, mastertransid, sourceid, sourcetype) "
        "select 1000 + g, 'bench', 100 + g, 'Inputfield' from generate_series(1, " +
        std::to_string(fields) + ") g");
}

void RemoveCopy(BenchDb& d) {
    for (const char* t :
         {"qopdef_tstruct where ntransid", "qopdef_dc where stransid", "coretstructhdr where stransid",
          "qopdef_toolbar where stransid", "tstruct_mst_details where mastertransid"})
        d.admin->ExecuteDirect(std::string("delete from ") + t + " = 'bcopy'");
}

void BM_SaveAsTstruct(benchmark::State& state) {
    BenchDb d;
    if (!d.ok) return state.SkipWithError("PostgreSQL test server not running");
    const int fields = static_cast<int>(state.range(0));
    FormOf(d, fields);
    TCreateStructure b(d.provider.get());
    for (auto _ : state) {
        if (!b.SaveAsTstruct("bench", "bcopy", "Copy").empty()) return state.SkipWithError("save-as failed");
        state.PauseTiming();
        RemoveCopy(d);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * fields);
}
BENCHMARK(BM_SaveAsTstruct)->Arg(50)->Arg(150)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    const auto small = reporter.Median("BM_SaveAsTstruct/50"),
               large = reporter.Median("BM_SaveAsTstruct/150");
    if (small.real > 0 && large.real > 0)
        std::printf(
            "\nratio cost per field BM_SaveAsTstruct/150 / BM_SaveAsTstruct/50 = %.2f (CPU time %.2f)\n",
            (large.real / 150) / (small.real / 50), (large.cpu / 150) / (small.cpu / 50));
    benchmark::Shutdown();
    return 0;
}
