// PDF print formats rendered beside the program a user would write instead: a libpq fetch of the same rows
// and cairo + pango drawing the same texts at the same places into a PDF file. In alternating rounds
// (bench/BenchRounds.h), medians and interquartile ranges, time per page, and the most heap in use during
// one render of each side, per page:
//   - a grid bound to an SQL source of 250, 2,500, 10,000 and 40,000 rows (24 data rows and the title row a
//     page: 11 to 1,667 pages), with "Page n of N" in the page header;
//   - pages of 40 text boxes (a report header, a page header with "Page n of N", a footer with the page
//     number) at 10, 100 and 1,000 pages, with a data source of 40 rows a page.
// The raw side draws each grid cell's text once and a page's cell frames as one path stroked once, as a
// user would; the rows per page and the positions it uses are the format's own numbers (32-point margins,
// band tops, row height).
// Command line: --rounds=N, --iterations=N (bench/BenchRounds.h), --row=N to run one comparison (1 to 7).
// Needs the PostgreSQL test server (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <cairo-pdf.h>
#include <cairo.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bench/BenchRounds.h"
#include "bench/BenchRows.h"
#include "bench/RawWalk.h"
#include "data/uDBManager.h"
#include "printing/uPDFPrint.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// Pages of 40 text boxes; the data source reads 40 rows a page.
std::string TextFormat(int pages) {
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

// One grid of `rows` rows from benchrows: rows of 15 points in a content band of 415, a title row.
std::string GridFormat(int rows) {
    return "<pdf><datasource><sqls><rows name=\"rows\">select id, label, amount from benchrows where id "
           "between 1 "
           "and " +
           std::to_string(rows) +
           " order by id</rows></sqls></datasource><reportheader height=\"20\"/><page><pageheader "
           "height=\"20\"><t name=\"ph\" type=\"textbox\" left=\"300\" top=\"0\" width=\"200\" height=\"14\" "
           "bold=\"false\" italic=\"false\" constant=\"Page {pageno} of {pages}\"/></pageheader><controls "
           "height=\"415\"><g>"
           "<rows name=\"rows\" type=\"grid\" left=\"0\" top=\"0\" height=\"30\" datasource=\"rows\" "
           "cols=\"3\" "
           "colnames=\"id,label,amount,\" colwidths=\"60,200,100,\" coltypes=\"n,,n,\" "
           "heading=\"No,Label,Amount,\" rowheight=\"15\" startrow=\"0\" showg=\"true\" fontsize=\"10\"/>"
           "</g></controls><pagefooter height=\"20\"/></page><reportfooter height=\"20\"/></pdf>";
}

constexpr int kMostRows = 40000;

struct Bench {
    Bench() {
        settings = testsupport::ServerFromEnv("pg");
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", settings->password);
        session->dbm->gf->DoDebug->Msg = [](const std::string&) {};
        benchrows::Create(*db, kMostRows);
    }
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
};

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

// Our side: the format rendered into a PDF file; answers the pages written.
int Render(Bench& b, const std::string& xml) {
    TPDFPrint p(b.session->dbm.get());
    p.PDFXML = platform::TXMLDocument::FromXML(xml);
    p.PDFFileName = b.session->dir / "ours.pdf";
    p.CreatePDF();
    return p.pgcount;
}

// ---- the raw side: what a user writes with libpq, cairo and pango

// The raw side's connection and its query: owns the connection (a resource type, not a clean-up).
struct RawFetch {
    RawFetch(Bench& b, int rows) {
        conn = benchraw::ConnectPg(testsupport::AdminParams(*b.settings, "postgre"));
        sql = "select id, label, amount from " + b.db->name() + ".benchrows where id between 1 and " +
              std::to_string(rows) + " order by id";
    }
    ~RawFetch() { PQfinish(conn); }
    PGresult* Run() const { return PQexec(conn, sql.c_str()); }
    PGconn* conn;
    std::string sql;
};

// A PDF file drawn with one pango layout, in Liberation Sans.
class RawPdf {
public:
    explicit RawPdf(const std::string& file)
        : surface_(cairo_pdf_surface_create(file.c_str(), 596, 842)),
          cr_(cairo_create(surface_)),
          layout_(pango_cairo_create_layout(cr_)),
          regular_(pango_font_description_from_string("Liberation Sans 10")),
          bold_(pango_font_description_from_string("Liberation Sans Bold 10")) {
        pango_font_description_set_absolute_size(regular_, 10 * PANGO_SCALE);
        pango_font_description_set_absolute_size(bold_, 10 * PANGO_SCALE);
        cairo_set_line_width(cr_, 0.5);
    }
    ~RawPdf() {
        pango_font_description_free(regular_);
        pango_font_description_free(bold_);
        g_object_unref(layout_);
        cairo_destroy(cr_);
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
    }
    void EndPage() { cairo_show_page(cr_); }
    // The text in a box `width` wide at (x, y): wrapped at the width, or one line aligned in it.
    void Text(double x, double y, double width, const char* text, bool bold, bool wrap,
              PangoAlignment align = PANGO_ALIGN_LEFT) {
        pango_layout_set_font_description(layout_, bold ? bold_ : regular_);
        pango_layout_set_width(layout_, wrap ? static_cast<int>(width * PANGO_SCALE) : -1);
        pango_layout_set_text(layout_, text, -1);
        double dx = 0;
        if (!wrap && align != PANGO_ALIGN_LEFT) {
            int w = 0, h = 0;
            pango_layout_get_size(layout_, &w, &h);
            dx = width - static_cast<double>(w) / PANGO_SCALE;
            if (align == PANGO_ALIGN_CENTER) dx /= 2;
        }
        cairo_move_to(cr_, x + dx, y);
        pango_cairo_show_layout(cr_, layout_);
    }
    // A frame added to the path that Stroke draws.
    void Box(double x, double y, double w, double h) { cairo_rectangle(cr_, x, y, w, h); }
    void Stroke() { cairo_stroke(cr_); }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    PangoLayout* layout_;
    PangoFontDescription *regular_, *bold_;
};

// "1234567.5" as "1,234,567.50".
std::string Amount(const char* text) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2f", std::strtod(text, nullptr));
    std::string s = digits;
    for (long at = static_cast<long>(s.find('.')) - 3; at > 0; at -= 3)
        s.insert(static_cast<size_t>(at), 1, ',');
    return s;
}

// The grid: the title row and 24 data rows a page, cells framed (a page's frames stroked at once), numbers
// right-aligned; answers the pages.
int RawGrid(const RawFetch& fetch, const std::string& file) {
    PGresult* r = fetch.Run();
    const int rows = PQntuples(r), perPage = 24;
    const int pages = std::max(1, (rows + perPage - 1) / perPage);
    struct Column {
        double x, width;
        const char* title;
        PangoAlignment align;
    };
    const Column columns[] = {{32, 60, "No", PANGO_ALIGN_RIGHT},
                              {93, 200, "Label", PANGO_ALIGN_LEFT},
                              {294, 100, "Amount", PANGO_ALIGN_RIGHT}};
    {
        RawPdf pdf(file);
        for (int page = 0; page < pages; ++page) {
            const std::string header = "Page " + std::to_string(page + 1) + " of " + std::to_string(pages);
            pdf.Text(332, 53, 200, header.c_str(), false, true);
            const double top = page == 0 ? 74 : 75;  // the grid's top in the content band: 0, then 1 later
            const int first = page * perPage, end = std::min(rows, (page + 1) * perPage);
            // The frames of the title row and the page's rows, 15 points apart, then the texts.
            for (int line = 0; line <= end - first; ++line)
                for (const Column& c : columns) pdf.Box(c.x, top + 15 * line, c.width + 2, 16);
            pdf.Stroke();
            for (const Column& c : columns)
                pdf.Text(c.x + 2, top + 2, c.width, c.title, true, false, PANGO_ALIGN_CENTER);
            for (int row = first; row < end; ++row) {
                const double y = top + 15 * (row - first + 1);
                const std::string amount = Amount(PQgetvalue(r, row, 2));
                const char* texts[] = {PQgetvalue(r, row, 0), PQgetvalue(r, row, 1), amount.c_str()};
                for (int k = 0; k < 3; ++k) {
                    const Column& c = columns[k];
                    pdf.Text(c.x + 2, y + 2, c.width - 4, texts[k], false, false, c.align);
                }
            }
            pdf.EndPage();
        }
    }
    PQclear(r);
    return pages;
}

// The text pages: 40 boxes a page, every fourth one line right-aligned, the others wrapped.
int RawText(const RawFetch& fetch, const std::string& file, int pages) {
    PGresult* r = fetch.Run();  // held while the pages are drawn, as the render holds its result lines
    {
        RawPdf pdf(file);
        for (int page = 0; page < pages; ++page) {
            if (page == 0) pdf.Text(32, 32, 300, "Report", true, true);
            const std::string header = "Page " + std::to_string(page + 1) + " of " + std::to_string(pages);
            pdf.Text(332, 53, 200, header.c_str(), false, true);
            for (int i = 0; i < 40; ++i) {
                const std::string text =
                    "Item " + std::to_string(page * 40 + i) + ": a line of text that wraps inside its box";
                const bool right = i % 4 == 3;
                pdf.Text(32 + i % 2 * 260, 74 + i / 2 * 30, 250, text.c_str(), false, !right,
                         right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
            }
            pdf.Text(32, 715, 300, std::to_string(page + 1).c_str(), false, true);
            pdf.EndPage();
        }
    }
    PQclear(r);
    return pages;
}

// ---- the comparisons

struct Row {
    const char* label;
    int rows;   // the grid's rows, or 0 for text pages
    int pages;  // of text pages
    int rounds;
};

// One comparison line; then the pages, the time per page and the most heap in use during one more run of
// each side, per page.
void Compare(Bench& b, const Row& row, const benchrounds::Options& options) {
    const std::string rawFile = b.session->dir / "raw.pdf";
    const RawFetch fetch(b, row.rows > 0 ? row.rows : row.pages * 40);
    const std::string xml = row.rows > 0 ? GridFormat(row.rows) : TextFormat(row.pages);
    auto ours = [&] { return Render(b, xml); };
    auto raw = [&] { return row.rows > 0 ? RawGrid(fetch, rawFile) : RawText(fetch, rawFile, row.pages); };
    PeakHeap oursHeap;
    const int oursPages = ours();
    const double oursPeak = oursHeap.Stop();
    PeakHeap rawHeap;
    const int rawPages = raw();
    const double rawPeak = rawHeap.Stop();
    const benchrounds::Outcome o = benchrounds::CompareRounds(
        row.label, options, 1, [&] { ours(); }, [&] { raw(); });
    std::printf(
        "  pages ours %d, raw %d; per page: ours %.3f ms, raw %.3f ms; peak heap per page: ours %.1f KB, "
        "raw %.1f KB (%.2f)\n",
        oursPages, rawPages, o.ours.median / 1000 / oursPages, o.raw.median / 1000 / rawPages,
        oursPeak / oursPages / 1024, rawPeak / rawPages / 1024, oursPeak / rawPeak);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Bench b;
    if (!b.session) {
        std::printf("PostgreSQL test server not running\n");
        return 1;
    }
    benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    bool roundsGiven = false;
    int only = 0;
    for (int i = 1; i < argc; ++i) {
        roundsGiven |= std::strncmp(argv[i], "--rounds=", 9) == 0;
        if (std::strncmp(argv[i], "--row=", 6) == 0) only = std::atoi(argv[i] + 6);
    }
    // Fewer rounds for the long renders unless --rounds says otherwise.
    const Row rows[] = {{"grid of 250 rows", 250, 0, 15},
                        {"grid of 2,500 rows", 2500, 0, 9},
                        {"grid of 10,000 rows", 10000, 0, 7},
                        {"grid of 40,000 rows", 40000, 0, 5},
                        {"10 pages of 40 text boxes", 0, 10, 15},
                        {"100 pages of 40 text boxes", 0, 100, 9},
                        {"1,000 pages of 40 text boxes", 0, 1000, 5}};
    std::printf("times per render\n");
    for (size_t k = 0; k < std::size(rows); ++k) {
        if (only != 0 && only != static_cast<int>(k) + 1) continue;
        if (!roundsGiven) options.rounds = rows[k].rounds;
        Compare(b, rows[k], options);
    }
    return 0;
}
