// The import engine on the PostgreSQL test server and in memory.
//
// BM_ImportNewForm/N: a new form of N fields (a primary and a grid DC; character, numeric and date fields,
// every fifth a calculated one using the field before it) sent through the dispatcher with the schema
// change executor's events wired: comparison, tables, dependency recording, store, sequence rows and the
// flattened rows. The counter "statements_per_field" (statements the session traced, divided by N) must not
// grow with the form. Beside it BM_TablesAndStore/N, the part an import cannot do without: the executor's
// tables of the form and the store of its definition.
//
// BM_CompareForms/N: two loaded forms of N fields that differ in every fifth field's width, compared in
// memory (DCs, fields, fill grids); linear when the cost per field (items per second) stays flat. Each run
// frees the previous run's difference record, which a real import keeps; so that the runs measure the
// comparison and not the kernel handing back the pages the allocator returned after each run, the
// allocator keeps freed memory for this benchmark (without that, 300 fields cost 27 times 50).
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportStructDef.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

std::string FormOf(int fields, int width = 20) {
    std::string x =
        "<root><bn cat=\"tstruct\"><a1>bn</a1><a2>Bench</a2></bn>"
        "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>bnhead</a5><a6>False</a6><a7>True</a7></dc1>";
    const std::string types[] = {"<a3>Character</a3><a4>" + std::to_string(width) + "</a4><a5>0</a5>",
                                 "<a3>Numeric</a3><a4>12</a4><a5>2</a5>",
                                 "<a3>Date/Time</a3><a4>10</a4><a5>0</a5>"};
    for (int i = 1; i <= fields; ++i) {
        if (i == fields / 2 + 1)
            x += "<dc2 "
                 "cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>bnline</a5><a6>True</a6><a7>True</a7>"
                 "</dc2>";
        const std::string n = platform::Concat("f", std::to_string(i));
        const std::string dc = i > fields / 2 ? "2" : "1";
        const bool calculated = i % 5 == 0;
        const std::string type = calculated ? types[1] : types[i % 3];
        x += "<" + n + " cat=\"field\" dcno=\"" + dc + "\"><a1>" + n + "</a1><a2>" + n + "</a2>" + type +
             (calculated ? "<a6>Calculate</a6>" : "<a6>Accept</a6>") + "<a7/><a9>True</a9><a12>True</a12>" +
             (calculated ? "<a13>f" + std::to_string(i - 1) + " + 1</a13>" : "") + "<a15>True</a15></" + n +
             ">";
    }
    return x + "</root>";
}

struct Bench {
    explicit Bench(const testsupport::ServerSettings& s)
        : db(s, "postgre"), session(db, "postgre", s.password) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.connectionname = "app1";
        g.StartPath = work / "app";
        g.AppName = "app1";
        g.DoDebug->Msg = [this](const std::string& line) {
            const std::string w = platform::LowerCase(platform::TrimLeft(line).substr(0, 7));
            for (const char* k :
                 {"select ", "insert ", "update ", "delete ", "create ", "alter t", "drop ta"})
                if (w.rfind(k, 0) == 0) ++statements;
        };
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    void Reset() {
        for (const char* t : {"bnhead", "bnline"})
            db.admin().ExecuteDirect(std::string("drop table if exists ") + t);
        for (const char* t : {"tstructs where name = 'bn'", "qorelations", "sequence"})
            db.admin().ExecuteDirect(std::string("delete from ") + t);
    }
    TempFolder work;
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    int statements = 0;
};

void BM_ImportNewForm(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    Bench b(*server);
    const int fields = static_cast<int>(state.range(0));
    const std::string xml = FormOf(fields);
    int statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.Reset();
        TImportStructDef e(b.provider.get(), true);
        e.CompareOnly = false;
        TImportDiff d(b.provider.get(), true);
        d.TakeEvents(e);
        d.FXML = platform::TXMLDocument::FromXML(xml);
        b.statements = 0;
        state.ResumeTiming();
        d.StructureDiff(b.work / "bn.trn");
        statements = b.statements;
        if (!d.selected_struct || !d.ErrorMessage.empty()) state.SkipWithError("the form was not imported");
    }
    state.counters["statements_per_field"] = static_cast<double>(statements) / fields;
    state.SetComplexityN(fields);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * fields);
}

void BM_TablesAndStore(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    Bench b(*server);
    const int fields = static_cast<int>(state.range(0));
    const std::string xml = FormOf(fields);
    for (auto _ : state) {
        state.PauseTiming();
        b.Reset();
        TImportStructDef e(b.provider.get(), true);
        e.CompareOnly = false;
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(xml);
        state.ResumeTiming();
        TStructDef form(*b.provider, "", "", "", doc);
        platform::TStringList none;
        e.OnCreateTStruct(form, &none);
        b.provider->SetStructure("tstructs", "bn", "Bench", doc, false);
    }
    state.SetComplexityN(fields);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * fields);
}

void BM_CompareForms(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    Bench b(*server);
    const int fields = static_cast<int>(state.range(0));
    std::string wider = FormOf(fields, 30);
    TStructDef incoming(*b.provider, "", "", "", platform::TXMLDocument::FromXML(wider));
    TStructDef installed(*b.provider, "", "", "", platform::TXMLDocument::FromXML(FormOf(fields)));
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    TImportDiff d(b.provider.get(), true);
    d.Transid = "bn";
    d.Stype = "TStruct";
    size_t details = 0;
    for (auto _ : state) {
        d.CreateStructDiff();
        d.CompareDCs(incoming, installed);
        d.CompareFields(incoming, installed);
        d.CompareFillGrids(incoming, installed);
        details = d.StructDiff->ModifiedDetailList.size() + d.StructDiff->UnModifiedDetailList.size();
    }
    state.counters["details_per_field"] = static_cast<double>(details) / fields;
    state.SetComplexityN(fields);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * fields);
}

#define FORM_SIZES                  \
    ->Arg(50)                       \
        ->Arg(100)                  \
        ->Arg(200)                  \
        ->Arg(300)                  \
        ->Complexity(benchmark::oN) \
        ->UseRealTime()             \
        ->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ImportNewForm) FORM_SIZES;
BENCHMARK(BM_TablesAndStore) FORM_SIZES;
BENCHMARK(BM_CompareForms) FORM_SIZES;

}  // namespace

QO_BENCH_RATIOS({"BM_ImportNewForm/50", "BM_TablesAndStore/50"},
                {"BM_ImportNewForm/300", "BM_TablesAndStore/300"},
                {"BM_CompareForms/300", "BM_CompareForms/50"})
