// The print-job queue and bulk Word merges:
//   - N queued record rows of one report template worked off by BulkPrint (a session lock, status reads
//     and writes per row) beside N single FastReportPrint calls of the same template on one dispatcher;
//   - N records merged into one Word document by a bulk run (each record filled from the template and
//     appended with its picture), for N = 10, 100 and 1,000.
// The queue needs the PostgreSQL test server (scripts/test-servers start; eval "$(scripts/test-servers
// env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Files.h"
#include "platform/TempFolder.h"
#include "printing/uMSWord.h"
#include "printing/uPrintDocs.h"
#include "printing/uQofastRun.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/printing/WordTestSupport.h"

namespace {

// Times a print queue against the same reports printed one by one, and a bulk Word merge by
// itself. The two report benchmarks share one lazily built Bench, whose constructor stores the
// template below for the caption Bench; both then print by that caption. The queue is refilled
// with timing paused, and its Completed rows are counted at the end, so a short run shows up as an
// error. The Word merge needs no server and is checked by counting pictures.
const char* kTemplate =
    "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"30\" RowCount=\"1\">"
    "<TfrxMemoView Name=\"m\" Width=\"300\" Height=\"20\" Text=\"Queued report\"/></TfrxMasterData>"
    "</TfrxReportPage></TfrxReport>";

struct Bench {
    // Without server settings the constructor stops at once and db, session and provider stay
    // null, so a benchmark must test settings before it touches them.
    Bench() {
        settings = testsupport::ServerFromEnv("pg");
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", settings->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.DoDebug->Msg = [](const std::string&) {};
        g.IsService = true;
        g.SQLLower = "lower";
        g.StartPath = session->dir / "app/";
        platform::ForceDirectories(g.StartPath);
        // The caption condition passed to WriteFastReport names this row, so the insert comes
        // first.
        db->admin().ExecuteDirect("insert into zantroreports (caption) values ('Bench')");
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        TQofastRunEngine engine(*provider);
        platform::WriteFileBytes(g.StartPath + "in.fr3", kTemplate);
        engine.WriteFastReport("caption = 'Bench'", g.StartPath + "in.fr3", g.StartPath + "Bench.WTDB");
    }
    // Empties the table first, so the count of Completed rows after a run cannot include rows of
    // an earlier one. All rows go into one insert: n = 2 gives ('', 1, 'q1.pdf', ...), ('', 2,
    // 'q2.pdf', ...). n must be at least 1, as an empty value list is not valid SQL.
    void Queue(int n) {
        db->admin().ExecuteDirect("delete from qoprinting");
        std::string values;
        for (int k = 1; k <= n; ++k)
            values += std::string(k > 1 ? ", " : "") + "('', " + std::to_string(k) + ", 'q" +
                      std::to_string(k) + ".pdf', 'Bench', 'f', 'inqueue')";
        db->admin().ExecuteDirect(
            "insert into qoprinting (transid, recordid, filename, printfilename, source, status) values " +
            values);
    }
    // Members are destroyed from the last to the first, so the provider goes before the session
    // whose dbm it was given, and the session before its database.
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
};

Bench& B() {
    static Bench b;
    return b;
}

void BM_QueuedReports(benchmark::State& state) {
    Bench& b = B();
    if (!b.settings) return state.SkipWithError("no PostgreSQL test server");
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        b.Queue(n);
        state.ResumeTiming();
        TPrintDocsEngine d(*b.provider);
        d.BulkPrint();
    }
    auto r = b.db->admin().Query("select count(*) from qoprinting where status = 'Completed'", {});
    // A failed or empty query gives an empty string, which cannot equal n, so it is reported too.
    const std::string done = r && r->RowCount() ? std::string(r->Value(0, 0)) : std::string();
    if (done != std::to_string(n)) state.SkipWithError(("completed rows: " + done).c_str());
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_SingleReports(benchmark::State& state) {
    Bench& b = B();
    if (!b.settings) return state.SkipWithError("no PostgreSQL test server");
    const int n = static_cast<int>(state.range(0));
    TGeneralFunctions& g = *b.session->dbm->gf;
    // The path belongs to the shared session and is put back after each pass. Left changed, a
    // later run would start from app/PrintJobs/ and build app/PrintJobs/PrintJobs/.
    const std::string start = g.StartPath;
    for (auto _ : state) {
        TPrintDocsEngine d(*b.provider);
        g.StartPath = start + "PrintJobs/";
        for (int k = 1; k <= n; ++k)
            d.FastReportPrint(k, "Bench", platform::Concat("s", std::to_string(k), ".pdf"));
        g.StartPath = start;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_BulkWordMerge(benchmark::State& state) {
    platform::TTempFolder dir;
    const std::string templ = dir / "logo.docx";
    wordtest::WriteDocxWithLogo(templ, wordtest::LogoParagraph() + wordtest::Para("Customer ~custname"));
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TMSWord w;
        w.SaveFile = dir / "bulk.docx";
        if (!w.StartBulkPrint(templ, false)) return state.SkipWithError(w.PrintJobException.c_str());
        for (int k = 1; k <= n; ++k) {
            w.AddToList("custname", 1, "c", "customer " + std::to_string(k), 0);
            if (!w.DoBulkPrint()) return state.SkipWithError(w.PrintJobException.c_str());
        }
        w.EndBulkPrint();
    }
    const std::string xml = wordtest::MainPart(dir / "bulk.docx");
    // Each merged record brings its own logo with one such element, so n = 10 must give 10. The
    // blank in the search text keeps longer element names from matching.
    if (wordtest::Count(xml, "<wp:docPr ") != n) state.SkipWithError("records missing in the bulk document");
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_QueuedReports)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleReports)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkWordMerge)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A third value is the factor between the two sizes, which brings linear growth to about 1: 500 ms
// for 1,000 rows against 50 ms for 100 is 10, divided by 10.
QO_BENCH_RATIOS({"BM_QueuedReports/10", "BM_SingleReports/10"},
                {"BM_QueuedReports/100", "BM_SingleReports/100"},
                {"BM_QueuedReports/1000", "BM_SingleReports/1000"},
                {"BM_QueuedReports/1000", "BM_QueuedReports/100", 10},
                {"BM_QueuedReports/100", "BM_QueuedReports/10", 10},
                {"BM_BulkWordMerge/1000", "BM_BulkWordMerge/100", 10},
                {"BM_BulkWordMerge/100", "BM_BulkWordMerge/10", 10})
