// The history conversion and the per-form steps of the schema updater. The conversion of one tracked form's
// old-layout history of 100,000 change rows (10,000 records of ten changes) into the current layout runs
// beside a plain "insert ... select" of the same rows into a table of the current layout, sent through the
// raw driver (libpq, MariaDB Connector/C), on each server; the ratios are printed. The per-form workflow
// columns run over 30 and 300 forms on PostgreSQL, each with its primary table (the fitted complexity shows
// the cost per form). Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers
// env)"); without one its runs are skipped.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchRatio.h"
#include "bench/RawStatements.h"
#include "bench/UpdateBenchProject.h"
#include "platform/Concat.h"
#include "platform/Xml.h"
#include "schemaupdate/uUpdateMgr.h"

namespace {

constexpr int kChangeRows = 100000;
constexpr int kChangesPerRecord = 10;

// A project on a baseline schema of `kind` with `forms` forms, each on its own primary table; form f0 is
// tracked.
struct Project : UpdateBenchProject {
    explicit Project(int forms, const std::string& kind = "postgre") : UpdateBenchProject(kind) {
        if (!provider) return;
        for (int n = 0; n < forms; ++n) {
            const std::string name = platform::Concat("f", std::to_string(n));
            platform::TXMLDocument d = platform::TXMLDocument::FromXML(
                "<root><" + name + " cat=\"tstruct\"><a1>" + name + "</a1><a2>Form</a2>" +
                (n == 0 ? "<a6 track=\"t\" ausers=\"t\" aflds=\"t\"/>" : "") + "</" + name +
                "><dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>" + name +
                "</a5><a6>False</a6></dc1><qty cat=\"field\" "
                "dcno=\"1\"><a1>qty</a1><a2>Qty</a2><a3>Numeric</a3>"
                "<a4>10</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></qty></root>");
            provider->SetStructure("tstructs", name, "Form", d, false);
            db->admin().ExecuteDirect("create table " + name + " (" + name +
                                      "id numeric(16), qty numeric(10))");
        }
    }
};

// The old layout of f0's history under `table`, filled on the server.
void OldHistory(db::IDbConnection& c, const std::string& kind, const std::string& table) {
    c.ExecuteDirect("create table " + table +
                    " (recordid numeric(15), username varchar(30), modifieddate varchar(30), transdeleted "
                    "varchar(1), fieldname varchar(30), rowno numeric(5), delflag varchar(1), oldvalue "
                    "varchar(200), newvalue varchar(200))");
    const std::string per = std::to_string(kChangesPerRecord), last = std::to_string(kChangeRows - 1);
    if (kind == "postgre")
        c.ExecuteDirect(
            "insert into " + table + " select g / " + per +
            ", 'user' || (g % 3), '2024-01-' || lpad(((g % 7) + 1)::text, 2, '0') || ' 10:00', "
            "'f', case when g % 2 = 0 then 'qty' else 'item' end, g % 5, 'f', 'old ' || g, 'new ' "
            "|| g from generate_series(0, " +
            last + ") g");
    else
        c.ExecuteDirect(
            "insert into " + table + " select seq div " + per +
            ", concat('user', seq % 3), concat('2024-01-', lpad((seq % 7) + 1, 2, '0'), ' 10:00'), "
            "'f', case when seq % 2 = 0 then 'qty' else 'item' end, seq % 5, 'f', concat('old ', "
            "seq), concat('new ', seq) from seq_0_to_" +
            last);
}

void BM_HistoryConversion(benchmark::State& state, const std::string& kind) {
    Project p(1, kind);
    if (!p.provider) return state.SkipWithError("test server not running");
    db::IDbConnection& a = p.db->admin();
    for (auto _ : state) {
        state.PauseTiming();
        a.ExecuteDirect("drop table if exists f0history");
        OldHistory(a, kind, "f0history");
        TupdateMgr mgr(p.provider.get());
        state.ResumeTiming();
        mgr.UpdateHistoryTable();
    }
    state.SetItemsProcessed(state.iterations() * kChangeRows);
}

// The same rows copied into a current-layout table by the server, the statement sent through the raw
// driver.
void BM_RawInsertSelect(benchmark::State& state, const std::string& kind) {
    Project p(0, kind);
    if (!p.provider) return state.SkipWithError("test server not running");
    db::IDbConnection& a = p.db->admin();
    const bool pg = kind == "postgre";
    const auto server = testsupport::ServerFromEnv(pg ? "pg" : "mariadb");
    const db::ConnectParams raw =
        pg ? testsupport::AdminParams(*server, kind) : testsupport::MariaParams(*server, p.db->name());
    const std::string text = pg ? "fieldname || ',' || rowno || ',' || delflag || oldvalue || newvalue"
                                : "concat(fieldname, ',', rowno, ',', delflag, oldvalue, newvalue)";
    for (auto _ : state) {
        state.PauseTiming();
        a.ExecuteDirect("drop table if exists f0history");
        a.ExecuteDirect("drop table if exists f0copy");
        OldHistory(a, kind, "f0history");
        a.ExecuteDirect(
            "create table f0copy (recordid numeric(15), modno numeric(3), transdeleted varchar(1), "
            "changedvalue "
            "text, blobno numeric(3))");
        state.ResumeTiming();
        const std::string failure = benchraw::WithRawStatements(kind, raw, p.db->name(), [&](auto& run) {
            run("insert into f0copy (recordid, modno, transdeleted, changedvalue, blobno) select recordid, "
                "1, transdeleted, " +
                text + ", 1 from f0history");
        });
        if (!failure.empty()) state.SkipWithError(failure.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kChangeRows);
}

// The workflow columns of every form's primary table; a first run adds them, so that every timed walk reads
// each form and its table and finds the columns there.
void BM_FormColumns(benchmark::State& state) {
    Project p(static_cast<int>(state.range(0)));
    if (!p.provider) return state.SkipWithError("test server not running");
    {
        TupdateMgr first(p.provider.get());
        first.CreateAppsLevelColumn();
    }
    for (auto _ : state) {
        TupdateMgr mgr(p.provider.get());
        mgr.CreateAppsLevelColumn();
        mgr.CreateWFRolesColumn();
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK_CAPTURE(BM_HistoryConversion, pg, std::string("postgre"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawInsertSelect, pg, std::string("postgre"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryConversion, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawInsertSelect, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormColumns)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

QO_BENCH_RATIOS({"BM_HistoryConversion/pg", "BM_RawInsertSelect/pg"},
                {"BM_HistoryConversion/mariadb", "BM_RawInsertSelect/mariadb"},
                {"BM_FormColumns/300", "BM_FormColumns/30"})
