// A stored report template over 10,000 rows (a page header and a master band of three memos) run by the
// report engine, beside the raw work:
//   - to PDF: one libpq fetch of the same rows plus the run's drawing calls, recorded once, replayed
//     straight through cairo and pango into a PDF file;
//   - to XLSX: the same fetch plus libxlsxwriter writing the same cells.
// Needs the PostgreSQL test server (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <libpq-fe.h>
#include <pango/pangocairo.h>
#include <xlsxwriter.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/BenchRows.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Canvas.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "printing/report/ReportExport.h"
#include "printing/uQofastRun.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// Sets the load for both sides of each comparison: the template's query and RawFetch both read the
// whole of benchrows.
constexpr int kRows = 10000;

// The master band names DBXQuery1 as its DataSet, so it repeats for each row of that query. The
// &quot; entities are needed because the quoted column names stand inside XML attributes. The
// three memos join without gaps: 0 + 80 = 80, then 80 + 300 = 380, and the last ends at 500.
const char* kTemplate =
    "<TfrxReport><TfrxDataPage Name=\"Data\"><TfrxDBXQuery Name=\"DBXQuery1\" SQL.Text=\"select id, label, "
    "amount from benchrows order by id\"/></TfrxDataPage><TfrxReportPage Name=\"P\"><TfrxPageHeader "
    "Name=\"PH\" Height=\"30\"><TfrxMemoView Name=\"ph\" Width=\"300\" Height=\"20\" Text=\"Rows, page "
    "[Page#]\"/></TfrxPageHeader><TfrxMasterData Name=\"M\" Height=\"20\" DataSet=\"DBXQuery1\">"
    "<TfrxMemoView Name=\"id\" Left=\"0\" Width=\"80\" Height=\"20\" Text=\"[DBXQuery1.&quot;id&quot;]\"/>"
    "<TfrxMemoView Name=\"label\" Left=\"80\" Width=\"300\" Height=\"20\" "
    "Text=\"[DBXQuery1.&quot;label&quot;]\"/><TfrxMemoView Name=\"amount\" Left=\"380\" Width=\"120\" "
    "Height=\"20\" HAlign=\"haRight\" DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"0.00\" "
    "Text=\"[DBXQuery1.&quot;amount&quot;]\"/></TfrxMasterData></TfrxReportPage></TfrxReport>";

// Fixture shared by the four benchmarks. Each pointer member is built from earlier ones, and
// members are destroyed in reverse order, so the engine goes before the provider, the session and
// the database it depends on.
struct Bench {
    Bench() {
        settings = testsupport::ServerFromEnv("pg");
        // An early return leaves engine null, which is what each benchmark tests before it skips
        // with an error.
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", settings->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.DoDebug->Msg = [](const std::string&) {};
        g.StartPath = session->dir / "app/";
        platform::ForceDirectories(g.StartPath);
        benchrows::Create(*db, kRows);
        // The row goes in first, because WriteFastReport below selects its target by this caption.
        db->admin().ExecuteDirect("insert into zantroreports (caption) values ('Bench')");
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        engine = std::make_unique<TQofastRunEngine>(*provider);
        platform::WriteFileBytes(g.StartPath + "in.fr3", kTemplate);
        engine->WriteFastReport("caption = 'Bench'", g.StartPath + "in.fr3", g.StartPath + "Bench.WTDB");
        // These two match the transid and caption that Run writes into qofastlink; change them
        // together.
        engine->Structname = "bench";
        engine->Reportname = "Bench";
        out = g.StartPath + "out/";
    }
    // Performs one complete report run in the given output format. The prepared pages stay in
    // engine->Prepared, where the PDF benchmarks read them afterwards.
    void Run(const std::string& output) {
        // The old row is removed first, so that a run for xlsx after one for pdf finds a single
        // link row. Both statements run inside the timed loops of the report benchmarks and count
        // towards their time.
        db->admin().ExecuteDirect("delete from qofastlink");
        db->admin().ExecuteDirect(
            "insert into qofastlink (transid, caption, output) values ('bench', 'Bench', '" + output + "')");
        // The engine is reused, so its output settings are set again before each run.
        engine->fastpath = out;
        engine->outfile = "";
        engine->isScheduled = true;
        engine->PrintQoreport();
    }
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TQofastRunEngine> engine;
    // Ends with a slash, so file names are appended directly.
    std::string out;
    // Filled by the first call of BM_RawFetchAndReplay and kept, since the benchmark library may
    // call a function several times to settle its iteration count.
    std::vector<platform::TCanvasCall> calls;
};

// The static is built on the first call, so the database setup happens once, before any timed loop
// starts.
Bench& B() {
    static Bench b;
    return b;
}

// The rows fetched through libpq, as text.
struct RawFetch {
    // Connects in the constructor, which the benchmarks run before their loops, so connection time
    // is not measured.
    explicit RawFetch(Bench& b) {
        const db::ConnectParams p = testsupport::AdminParams(*b.settings, "postgre");
        const std::string port = std::to_string(p.port);
        const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                              p.password.c_str(), p.database.c_str(), nullptr};
        conn = PQconnectdbParams(keys, vals, 0);
        // The table is qualified by name because this is a separate connection from the session's.
        // The columns and order match the template's query.
        sql = "select id, label, amount from " + b.db->name() + ".benchrows order by id";
    }
    ~RawFetch() { PQfinish(conn); }
    // The caller owns the result and must pass it to PQclear.
    PGresult* Fetch() const { return PQexec(conn, sql.c_str()); }
    PGconn* conn;
    std::string sql;
};

// The list must start with a Page call, because the surface, context and layout are created there
// and Font and Text use them. An empty list writes no file.
void Replay(const std::vector<platform::TCanvasCall>& calls, const std::string& file) {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoLayout* layout = nullptr;
    for (const platform::TCanvasCall& c : calls) {
        switch (c.Kind) {
            case platform::TCanvasCallKind::Page:
                if (!surface) {
                    surface = cairo_pdf_surface_create(file.c_str(), c.W, c.H);
                    cr = cairo_create(surface);
                    layout = pango_cairo_create_layout(cr);
                } else {
                    // The finished page is emitted before the size changes, as cairo applies a new
                    // size only to a page that has no drawing yet.
                    cairo_show_page(cr);
                    cairo_pdf_surface_set_size(surface, c.W, c.H);
                }
                break;
            case platform::TCanvasCallKind::Font: {
                PangoFontDescription* d = pango_font_description_new();
                pango_font_description_set_family(d, platform::CanvasFontFamily(c.FontValue.Name).c_str());
                // An absolute size is in device units, not scaled by the font resolution; 10
                // becomes 10 * 1024 = 10240 Pango units.
                pango_font_description_set_absolute_size(d, c.FontValue.Size * PANGO_SCALE);
                pango_layout_set_font_description(layout, d);
                pango_font_description_free(d);
                cairo_set_source_rgb(cr, 0, 0, 0);
                break;
            }
            case platform::TCanvasCallKind::Text: {
                // A width of -1 turns wrapping off.
                pango_layout_set_width(layout, c.Wrap ? static_cast<int>(c.W * PANGO_SCALE) : -1);
                pango_layout_set_alignment(
                    layout, c.Align == platform::TTextAlign::Right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
                pango_layout_set_text(layout, c.Text.data(), static_cast<int>(c.Text.size()));
                cairo_move_to(cr, c.X, c.Y);
                pango_cairo_show_layout(cr, layout);
                break;
            }
            default:
                break;
        }
    }
    if (cr) {
        // The loop emits a page only when the next one begins, so the last is emitted here: three
        // Page calls give two in the loop and one here.
        cairo_show_page(cr);
        g_object_unref(layout);
        cairo_destroy(cr);
        // Finishing completes the PDF file, so that work is part of the timed replay.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
}

void BM_ReportToPdf(benchmark::State& state) {
    Bench& b = B();
    if (!b.engine) return state.SkipWithError("test server not running");
    for (auto _ : state) b.Run("pdf");
    state.counters["pages"] = static_cast<double>(b.engine->Prepared.Pages.size());
}

void BM_RawFetchAndReplay(benchmark::State& state) {
    Bench& b = B();
    if (!b.engine) return state.SkipWithError("test server not running");
    // Records outside the timed loop. The pdf run comes first so that Prepared holds the right
    // pages even if the other benchmarks were filtered out or ran in another order.
    if (b.calls.empty()) {
        b.Run("pdf");
        platform::TRecordingCanvas canvas;
        report::DrawPrepared(b.engine->Prepared, canvas);
        b.calls = canvas.Calls();
    }
    RawFetch raw(b);
    const std::string file = b.out + "raw.pdf";
    for (auto _ : state) {
        PGresult* r = raw.Fetch();
        size_t bytes = 0;
        // Copies each value into a string, so the raw side also pays for taking the data out of
        // the result; the byte sum keeps the compiler from dropping the loop.
        for (int i = 0; i < PQntuples(r); ++i)
            for (int j = 0; j < PQnfields(r); ++j) bytes += std::string(PQgetvalue(r, i, j)).size();
        PQclear(r);
        benchmark::DoNotOptimize(bytes);
        Replay(b.calls, file);
    }
}

void BM_ReportToXlsx(benchmark::State& state) {
    Bench& b = B();
    if (!b.engine) return state.SkipWithError("test server not running");
    for (auto _ : state) b.Run("xlsx");
}

void BM_RawFetchAndXlsxWriter(benchmark::State& state) {
    Bench& b = B();
    if (!b.engine) return state.SkipWithError("test server not running");
    RawFetch raw(b);
    const std::string file = b.out + "raw.xlsx";
    for (auto _ : state) {
        PGresult* r = raw.Fetch();
        lxw_workbook* wb = workbook_new(file.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Page 1");
        // The cells of the report: a page-header line every 51 rows, then id, label and amount.
        int row = 0;
        for (int i = 0; i < PQntuples(r); ++i) {
            // Rows 0 to 50 follow "Rows, page 1"; at i = 51 the next heading, page 2, lands on
            // sheet row 52 and its data starts on row 53.
            if (i % 51 == 0)
                worksheet_write_string(ws, static_cast<lxw_row_t>(row++), 0,
                                       ("Rows, page " + std::to_string(i / 51 + 1)).c_str(), nullptr);
            // The result is in text form, so id and amount are converted to become numeric cells.
            worksheet_write_number(ws, static_cast<lxw_row_t>(row), 0, std::atof(PQgetvalue(r, i, 0)),
                                   nullptr);
            worksheet_write_string(ws, static_cast<lxw_row_t>(row), 1, PQgetvalue(r, i, 1), nullptr);
            worksheet_write_number(ws, static_cast<lxw_row_t>(row), 2, std::atof(PQgetvalue(r, i, 2)),
                                   nullptr);
            ++row;
        }
        // Closing writes the file and frees the workbook, so it belongs inside the loop.
        workbook_close(wb);
        PQclear(r);
    }
}

// Wall-clock time is used because the query runs in the server process, whose work does not show
// in this process's CPU time.
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFetchAndReplay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportToXlsx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFetchAndXlsxWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Each pair gives the report engine's benchmark first and its raw counterpart second, by function
// name as text, so renaming a function means changing it here too.
QO_BENCH_RATIOS({"BM_ReportToPdf", "BM_RawFetchAndReplay"}, {"BM_ReportToXlsx", "BM_RawFetchAndXlsxWriter"})
