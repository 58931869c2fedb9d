// Rendering a print format to PDF (header, footer and 40 text items a page, one data source of 40 rows a
// page) beside the raw work: the same drawing calls, recorded once, replayed straight through cairo and
// pango into a PDF file, plus one libpq fetch of the same rows. Time per page for 10, 100 and 1,000 pages.
// The same for a grid bound to an SQL source of 1,000 rows (25 rows a page, 40 pages): titles on every
// page, cell lines, the closing line) at 10, 100, 1,000 and 4,000 rows, with the heap a finished render
// holds (HeldBytes) and the most heap in use during a run (PeakBytes, malloc's count sampled by a thread,
// so libpq's and cairo's buffers count on the raw side too): it grows with the pages and rows, and the
// ratio against the raw fetch + replay is printed with the times.
// Needs the PostgreSQL test server (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bench/BenchRatio.h"
#include "bench/BenchRows.h"
#include "data/uDBManager.h"
#include "platform/Canvas.h"
#include "platform/Files.h"
#include "printing/uPDFPrint.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

std::string Format(int pages) {
    std::string t =
        "<pdf><datasource><sqls><rows name=\"rows\">select id, label, amount from benchrows where id between "
        "1 and " +
        std::to_string(pages * 40) +
        " order by id</rows></sqls></datasource><reportheader height=\"20\"><t name=\"rh\" type=\"textbox\" "
        "left=\"0\" top=\"0\" width=\"300\" height=\"14\" bold=\"true\" italic=\"false\" "
        "constant=\"Report\"/>"
        "</reportheader><page><pageheader height=\"20\"><t name=\"ph\" type=\"textbox\" left=\"300\" "
        "top=\"0\" "
        "width=\"200\" height=\"14\" bold=\"false\" italic=\"false\" constant=\"Page {pageno} of {pages}\"/>"
        "</pageheader><controls height=\"640\">";
    for (int p = 0; p < pages; ++p) {
        t += "<g>";
        for (int i = 0; i < 40; ++i) {
            const std::string n = std::to_string(i);
            t += "<t" + n + " name=\"t" + n + "\" type=\"textbox\" left=\"" + std::to_string(i % 2 * 260) +
                 "\" top=\"" + std::to_string(i / 2 * 30) +
                 "\" width=\"250\" height=\"28\" bold=\"false\" italic=\"false\" " +
                 (i % 4 == 3 ? "al=\"right\" " : "") + "constant=\"Item " + std::to_string(p * 40 + i) +
                 ": a line of text that wraps inside its box\"/>";
        }
        t += "</g>";
    }
    return t +
           "</controls><pagefooter height=\"20\"><f name=\"pf\" type=\"textbox\" left=\"0\" top=\"0\" "
           "width=\"300\" "
           "height=\"14\" bold=\"false\" italic=\"false\" "
           "field=\"pageno\"/></pagefooter></page><reportfooter "
           "height=\"20\"/></pdf>";
}

// One grid of `rows` rows from benchrows, 25 rows of 15 points a page.
std::string GridFormat(int rows) {
    return "<pdf><datasource><sqls><rows name=\"rows\">select id, label, amount from benchrows where id "
           "between 1 "
           "and " +
           std::to_string(rows) +
           " order by id</rows></sqls></datasource><reportheader height=\"20\"/><page><pageheader "
           "height=\"20\"><t name=\"ph\" type=\"textbox\" left=\"300\" top=\"0\" width=\"200\" height=\"14\" "
           "bold=\"false\" italic=\"false\" constant=\"Page {pageno}\"/></pageheader><controls "
           "height=\"415\"><g>"
           "<rows name=\"rows\" type=\"grid\" left=\"0\" top=\"0\" height=\"30\" datasource=\"rows\" "
           "cols=\"3\" "
           "colnames=\"id,label,amount,\" colwidths=\"60,200,100,\" coltypes=\"n,,n,\" "
           "heading=\"No,Label,Amount,\" rowheight=\"15\" startrow=\"0\" showg=\"true\" fontsize=\"10\"/>"
           "</g></controls><pagefooter height=\"20\"/></page><reportfooter height=\"20\"/></pdf>";
}

struct Bench {
    Bench() {
        settings = testsupport::ServerFromEnv("pg");
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", settings->password);
        session->dbm->gf->DoDebug->Msg = [](const std::string&) {};
        benchrows::Create(*db, 40000);
    }
    // The calls of a render of a format, recorded once under `key`.
    const std::vector<platform::TCanvasCall>& Calls(int key, const std::string& format) {
        auto& calls = recorded[key];
        if (calls.empty()) {
            TPDFPrint p(session->dbm.get());
            p.PDFXML = platform::TXMLDocument::FromXML(format);
            p.PDFFileName = session->dir / "rec.pdf";
            p.NewCanvas = [&](const std::string&) {
                struct Keeping : platform::TRecordingCanvas {
                    std::vector<platform::TCanvasCall>* out;
                    void Finish() override {
                        TRecordingCanvas::Finish();
                        *out = Calls();
                    }
                };
                auto c = std::make_unique<Keeping>();
                c->out = &calls;
                return c;
            };
            p.CreatePDF();
        }
        return calls;
    }
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::map<int, std::vector<platform::TCanvasCall>> recorded;
};

Bench& B() {
    static Bench b;
    return b;
}

// The most heap in use above the level at the start, while it lives: malloc's count (every arena and the
// mapped blocks) read every 100 µs by a thread of its own.
class PeakHeap {
public:
    PeakHeap()
        : base_(InUse()), peak_(base_), thread_([this] {
              while (!stop_) {
                  Note();
                  std::this_thread::sleep_for(std::chrono::microseconds(100));
              }
          }) {}
    ~PeakHeap() { Stop(); }
    double Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            Note();
        }
        return peak_ > base_ ? static_cast<double>(peak_ - base_) : 0;
    }

private:
    static size_t InUse() {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    }
    void Note() { peak_ = std::max(peak_.load(), InUse()); }
    size_t base_;
    std::atomic<size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void PerPage(benchmark::State& state, int pages) {
    state.counters["per_page"] =
        benchmark::Counter(static_cast<double>(pages),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PdfRender(benchmark::State& state) {
    Bench& b = B();
    if (!b.session) return state.SkipWithError("test server not running");
    const int pages = static_cast<int>(state.range(0));
    const std::string xml = Format(pages);
    for (auto _ : state) {
        TPDFPrint p(b.session->dbm.get());
        p.PDFXML = platform::TXMLDocument::FromXML(xml);
        p.PDFFileName = b.session->dir / "ours.pdf";
        p.CreatePDF();
    }
    PerPage(state, pages);
}

// The recorded calls drawn with cairo and pango directly.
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
                    cairo_show_page(cr);
                    cairo_pdf_surface_set_size(surface, c.W, c.H);
                }
                break;
            case platform::TCanvasCallKind::Font: {
                PangoFontDescription* d = pango_font_description_new();
                pango_font_description_set_family(d, platform::CanvasFontFamily(c.FontValue.Name).c_str());
                pango_font_description_set_absolute_size(d, c.FontValue.Size * PANGO_SCALE);
                pango_font_description_set_weight(
                    d, c.FontValue.Style & platform::fsBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
                pango_layout_set_font_description(layout, d);
                pango_font_description_free(d);
                cairo_set_source_rgb(cr, 0, 0, 0);
                break;
            }
            case platform::TCanvasCallKind::Text:
            case platform::TCanvasCallKind::Label: {
                const bool wrap = c.Kind == platform::TCanvasCallKind::Text;
                pango_layout_set_width(layout, wrap ? static_cast<int>(c.W * PANGO_SCALE) : -1);
                pango_layout_set_text(layout, c.Text.data(), static_cast<int>(c.Text.size()));
                double dx = 0;
                if (!wrap && c.Align != platform::TTextAlign::Left) {
                    int w = 0, h = 0;
                    pango_layout_get_size(layout, &w, &h);
                    dx = c.W - static_cast<double>(w) / PANGO_SCALE;
                    if (c.Align == platform::TTextAlign::Center) dx /= 2;
                }
                cairo_move_to(cr, c.X + dx, c.Y);
                pango_cairo_show_layout(cr, layout);
                break;
            }
            case platform::TCanvasCallKind::Rectangle:
                cairo_set_line_width(cr, c.LineWidth > 0 ? c.LineWidth : 0.5);
                cairo_rectangle(cr, c.X, c.Y, c.W, c.H);
                cairo_stroke(cr);
                break;
            default:
                break;
        }
    }
    if (cr) {
        cairo_show_page(cr);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
}

// The raw fetch of the first `rows` rows and the replay of the recorded calls, `pages` pages a run.
void RawRun(benchmark::State& state, Bench& b, const std::vector<platform::TCanvasCall>& calls, int rows,
            int pages) {
    const db::ConnectParams p = testsupport::AdminParams(*b.settings, "postgre");
    const std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, vals, 0);
    const std::string sql = "select id, label, amount from " + b.db->name() +
                            ".benchrows where id between 1 and " + std::to_string(rows) + " order by id";
    const std::string file = b.session->dir / "raw.pdf";
    double peak = 0;
    for (auto _ : state) {
        PeakHeap heap;
        PGresult* r = PQexec(conn, sql.c_str());
        size_t bytes = 0;
        for (int i = 0; i < PQntuples(r); ++i)
            for (int j = 0; j < PQnfields(r); ++j) bytes += std::string(PQgetvalue(r, i, j)).size();
        benchmark::DoNotOptimize(bytes);
        Replay(calls, file);  // with the rows still held, as the render holds its result lines
        PQclear(r);
        peak = std::max(peak, heap.Stop());
    }
    PQfinish(conn);
    PerPage(state, pages);
    state.counters["PeakBytes"] = peak;
}

void BM_RawReplay(benchmark::State& state) {
    Bench& b = B();
    if (!b.session) return state.SkipWithError("test server not running");
    const int pages = static_cast<int>(state.range(0));
    RawRun(state, b, b.Calls(pages, Format(pages)), pages * 40, pages);
}

void BM_PdfGridRender(benchmark::State& state) {
    Bench& b = B();
    if (!b.session) return state.SkipWithError("test server not running");
    const int rows = static_cast<int>(state.range(0));
    const std::string xml = GridFormat(rows);
    int pages = 0;
    double held = 0, peak = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        PeakHeap heap;
        TPDFPrint p(b.session->dbm.get());
        p.PDFXML = platform::TXMLDocument::FromXML(xml);
        p.PDFFileName = b.session->dir / "grid.pdf";
        p.CreatePDF();
        pages = p.pgcount;
        // The heap a finished render still holds: the last page's items, the document and the result lines.
        const size_t after = mallinfo2().uordblks;
        held = after > before ? static_cast<double>(after - before) : 0;
        peak = std::max(peak, heap.Stop());
    }
    PerPage(state, pages);
    state.counters["pages"] = pages;
    state.counters["HeldBytes"] = held;
    state.counters["PeakBytes"] = peak;
}

void BM_RawGridReplay(benchmark::State& state) {
    Bench& b = B();
    if (!b.session) return state.SkipWithError("test server not running");
    const int rows = static_cast<int>(state.range(0));
    const auto& calls = b.Calls(-rows, GridFormat(rows));
    int pages = 0;
    for (const platform::TCanvasCall& c : calls) pages += c.Kind == platform::TCanvasCallKind::Page;
    RawRun(state, b, calls, rows, pages);
}

BENCHMARK(BM_PdfRender)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawReplay)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
// The grid's row counts: 1, 4, 41 and 166 pages.
void GridRows(benchmark::internal::Benchmark* b) {
    for (const int rows : {10, 100, 1000, 4000}) b->Arg(rows);
}
BENCHMARK(BM_PdfGridRender)->Apply(GridRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGridReplay)->Apply(GridRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_PdfRender/10", "BM_RawReplay/10"}, {"BM_PdfRender/100", "BM_RawReplay/100"},
                {"BM_PdfRender/1000", "BM_RawReplay/1000"}, {"BM_PdfGridRender/10", "BM_RawGridReplay/10"},
                {"BM_PdfGridRender/100", "BM_RawGridReplay/100"},
                {"BM_PdfGridRender/1000", "BM_RawGridReplay/1000"},
                {"BM_PdfGridRender/4000", "BM_RawGridReplay/4000"})
