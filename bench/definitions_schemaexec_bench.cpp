// The tables of a new form on the PostgreSQL test server: OnCreateTStruct for forms of 50 to 300 fields
// (a primary and a grid DC; character, numeric and date fields), beside the same DDL sent straight through
// the driver. The change lines of a listing run give the statements per field ("lines_per_field"), which
// must not grow with the form; the cost per field (items per second) is linear when the largest form costs
// at most 1.2 times the smallest per field.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportStructDef.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

std::string FormOf(int fields) {
    std::string x =
        "<root><bn cat=\"tstruct\"><a1>bn</a1><a2>Bench</a2></bn>"
        "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>bnhead</a5><a6>False</a6><a7>True</a7></dc1>";
    const char* types[] = {"<a3>Character</a3><a4>20</a4><a5>0</a5>", "<a3>Numeric</a3><a4>12</a4><a5>2</a5>",
                           "<a3>Date/Time</a3><a4>10</a4><a5>0</a5>"};
    for (int i = 1; i <= fields; ++i) {
        if (i == fields / 2 + 1)
            x += "<dc2 "
                 "cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>bnline</a5><a6>True</a6><a7>True</a7></"
                 "dc2>";
        const std::string n = platform::Concat("f", std::to_string(i));
        const std::string dc = i > fields / 2 ? "2" : "1";
        x += "<" + n + " cat=\"field\" dcno=\"" + dc + "\"><a1>" + n + "</a1><a2>" + n + "</a2>" +
             types[i % 3] + "<a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></" + n + ">";
    }
    return x + "</root>";
}

struct Bench {
    explicit Bench(const testsupport::ServerSettings& s)
        : db(s, "postgre"), session(db, "postgre", s.password) {
        session.dbm->gf->connectionname = "app1";
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    void DropTables() {
        for (const char* t : {"bnhead", "bnline"})
            db.admin().ExecuteDirect(std::string("drop table if exists ") + t);
    }
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
};

// The change lines of the form, listed without running.
std::vector<std::string> Listed(TQoProvider& p, TStructDef& form) {
    TImportStructDef e(&p, true);
    e.CompareOnly = true;
    e.CreateLog = true;
    platform::TStringList lines;
    e.OnCreateTStruct(form, &lines);
    return lines.ToVector();
}

void BM_CreateFormTables(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    Bench b(*server);
    const int fields = static_cast<int>(state.range(0));
    TStructDef form(*b.provider, "", "", "", platform::TXMLDocument::FromXML(FormOf(fields)));
    const size_t lines = Listed(*b.provider, form).size();
    for (auto _ : state) {
        state.PauseTiming();
        b.DropTables();
        TImportStructDef e(b.provider.get(), true);
        e.CompareOnly = false;
        platform::TStringList none;
        state.ResumeTiming();
        e.OnCreateTStruct(form, &none);
    }
    state.counters["lines_per_field"] = static_cast<double>(lines) / fields;
    state.SetComplexityN(fields);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * fields);
}

// The listed DDL sent through the driver connection as statements of the dialect, nothing else.
void BM_RawFormDdl(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    Bench b(*server);
    const int fields = static_cast<int>(state.range(0));
    TStructDef form(*b.provider, "", "", "", platform::TXMLDocument::FromXML(FormOf(fields)));
    std::vector<std::string> sql;
    for (const std::string& line : Listed(*b.provider, form)) {
        const size_t eq = line.find('=');
        TChangeLineParts p;
        const std::string kind = line.substr(0, eq);
        SplitChangeLine(kind, line.substr(eq + 1), p);
        if (kind == "CreateTable") sql.push_back(qosql::CreateTable("postgre", p.table, p.rest));
        // A listing names the row column of a new grid table, which its CreateTable line already holds.
        if (kind == "CreateField" && p.field != p.table + "row")
            sql.push_back(qosql::CreateField(
                "postgre", p.table, qosql::JoinStr("postgre", "", p.field, p.dtype, p.width, p.dec, false)));
    }
    db::IDbConnection& conn = *b.session.dbm->Connection->dbx;
    for (auto _ : state) {
        state.PauseTiming();
        b.DropTables();
        state.ResumeTiming();
        for (const std::string& s : sql) conn.ExecuteDirect(s);
    }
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
BENCHMARK(BM_CreateFormTables) FORM_SIZES;
BENCHMARK(BM_RawFormDdl) FORM_SIZES;

}  // namespace

QO_BENCH_RATIOS({"BM_CreateFormTables/50", "BM_RawFormDdl/50"},
                {"BM_CreateFormTables/300", "BM_RawFormDdl/300"})
