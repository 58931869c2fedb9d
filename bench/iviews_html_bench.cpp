// The HTML outputs of the iview query engine beside the raw libraries: 100,000 rows x 12 columns with two
// subtotal levels and a grand total written as the HTML report file, against the same select walked by libpq
// and MariaDB Connector/C reading every cell in place (bench/RawWalk.h); the grid-to-HTML converter over a
// 10,000-row report grid against writing the same cell texts to a file through iconv (UTF-8 to UTF-16LE); and
// 10,000 rows with subtotals into the HTML file on its own (the time of one run is the figure to hold within
// 2 s). Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/IviewBenchEnv.h"
#include "bench/RawWalk.h"
#include "iviews/UConvSGridToHtml.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "provider/uQoProvider.h"
#include "tests/foundation/TempFolder.h"

namespace {

std::string RowsPg(int rows) {
    return "select g as c1, 'name ' || g as c2, g * 2 as c3, (g / 3.0)::numeric(12,2) as c4, date "
           "'2026-01-01' + g % 365 as c5, md5(g::text) as c6, g % 7 as c7, 'x' as c8, (g / "
           "7.0)::numeric(14,3) "
           "as c9, 'region ' || g % 11 as c10, g % 1000 as c11, 'note' as c12 from generate_series(1, " +
           std::to_string(rows) + ") g order by c10, c7, g";
}
// Gives the same twelve values per row as RowsPg, so both servers do like work. The row count is
// part of the table name, since MariaDB's sequence engine derives the rows from a name such as
// seq_1_to_10000. Its / operator keeps fractions for integers, so plain 3 and 7 are enough here.
std::string RowsMaria(int rows) {
    return "select seq as c1, concat('name ', seq) as c2, seq * 2 as c3, cast(seq / 3 as decimal(12,2)) as "
           "c4, "
           "date '2026-01-01' + interval (seq % 365) day as c5, md5(seq) as c6, seq % 7 as c7, 'x' as c8, "
           "cast(seq / 7 as decimal(14,3)) as c9, concat('region ', seq % 11) as c10, seq % 1000 as c11, "
           "'note' "
           "as c12 from seq_1_to_" +
           std::to_string(rows) + " order by c10, c7, seq";
}

// The type word is copied into the definition, and ReportGrid also looks at its first letter to
// choose between number and text cells.
struct Col {
    const char* name;
    const char* type;
    int decimals;
    bool total;
};
// Names and order must follow the select aliases in RowsPg and RowsMaria. The totalled columns are
// c3, c4 and c9, none of which is a grouping column.
const Col kCols[12] = {
    {"c1", "Numeric", 0, false},    {"c2", "Character", 0, false}, {"c3", "Numeric", 0, true},
    {"c4", "Numeric", 2, true},     {"c5", "Date", 0, false},      {"c6", "Character", 0, false},
    {"c7", "Numeric", 0, false},    {"c8", "Character", 0, false}, {"c9", "Numeric", 3, true},
    {"c10", "Character", 0, false}, {"c11", "Numeric", 0, false},  {"c12", "Character", 0, false}};

// One subtotal level as an XML element. The order number ranks the levels: c10 gets 0 and c7 gets
// 1, the same order as the sort of the selects.
std::string Subtotal(const std::string& element, const std::string& column, int order) {
    return "<" + element + " cat=\"subtotals\"><a1>" + column + "</a1><a13>" + std::to_string(order) +
           "</a13><a4>{" + column + "}</a4><a5>Total {" + column + "}</a5><a12>" + column + "</a12></" +
           element + ">";
}

// The select goes into the XML text unescaped, so it must not contain a less-than sign or an
// ampersand. The name q1 ties the columns to the select, and the element name rep is the one later
// passed to Open.
std::string Definition(const std::string& sql) {
    std::string xml =
        "<root><rep cat=\"iview\"><a0>rep</a0><a2>Rows</a2><a32>1</a32><a51>-1</a51><a11>true</a11>"
        "<b9>Heading</b9></rep><sql1 cat=\"sql\"><a1>q1</a1><a2>" +
        sql + "</a2><a4>ReportSql</a4></sql1>";
    for (const Col& c : kCols)
        xml += std::string("<") + c.name + " cat=\"querycol\"><a1>q1</a1><a2>" + c.name + "</a2><a3>" +
               c.name + "</a3><a4>" + c.type + "</a4><a5>" + std::to_string(c.decimals) +
               "</a5><a17>120</a17>" + (c.total ? "<a8>True</a8>" : "") + "</" + c.name + ">";
    return xml + Subtotal("st1", "c10", 0) + Subtotal("st2", "c7", 1) + "</root>";
}

using benchiview::Env;
using benchiview::EnvOf;

// Each call builds a new query and parses the definition again, so both are part of the measured
// time. The paging settings belong to the session and outlive the query, hence they are reset here
// before every run. The returned count only gives the benchmark a value to consume.
size_t RunHtml(Env& e, const std::string& sql, const std::string& file) {
    TGeneralFunctions& g = *e.session->dbm->gf;
    g.pagination_pageno = 0;
    g.pagination_pagesize = 0;
    g.IViewSQLPagination = false;
    TSorvoQuery q(e.provider.get());
    q.xml = platform::TXMLDocument::FromXML(Definition(sql));
    q.ShowAsHtml = true;
    q.Open("rep", "");
    q.SetStringGrid(nullptr);
    q.htmlFilePath = file;
    q.ExecuteQuery();
    return static_cast<size_t>(q.HTML.Count());
}

void OursHtml(benchmark::State& state, const char* server, const std::string& sql) {
    Env& e = EnvOf(server);
    if (!e.ok) return state.SkipWithError("test server not running");
    TempFolder dir;
    // Every iteration writes to this one path, so the size read after the loop is that of the last
    // run.
    const std::string file = dir / "rep.htm";
    for (auto _ : state) benchmark::DoNotOptimize(RunHtml(e, sql, file));
    state.counters["FileBytes"] = static_cast<double>(platform::FileSize(file));
}

void BM_PgIviewHtml(benchmark::State& state) {
    OursHtml(state, "pg", RowsPg(100000));
}
void BM_MariaIviewHtml(benchmark::State& state) {
    OursHtml(state, "mariadb", RowsMaria(100000));
}
// Has no raw counterpart in the ratio list, as its absolute time is what matters.
void BM_PgIviewHtml10k(benchmark::State& state) {
    OursHtml(state, "pg", RowsPg(10000));
}

void BM_PgRawWalk(benchmark::State& state) {
    Env& e = EnvOf("pg");
    if (!e.ok) return state.SkipWithError("PostgreSQL test server not running");
    PGconn* c = benchraw::ConnectPg(e.raw);
    const std::string sql = RowsPg(100000);
    for (auto _ : state) {
        // PQexec returns only once the whole result is in client memory, so the time covers query,
        // transfer and walk. Connecting stays outside the loop.
        PGresult* r = PQexec(c, sql.c_str());
        benchmark::DoNotOptimize(benchraw::WalkPg(r));
        // Each result holds 100,000 rows and must be released before the next iteration replaces
        // the pointer.
        PQclear(r);
    }
    PQfinish(c);
}

void BM_MariaRawWalk(benchmark::State& state) {
    Env& e = EnvOf("mariadb");
    if (!e.ok) return state.SkipWithError("MariaDB test server not running");
    MYSQL* m = benchraw::ConnectMaria(e.raw);
    if (!m) return state.SkipWithError("MariaDB test server refused the raw connection");
    const std::string sql = RowsMaria(100000);
    for (auto _ : state) {
        mysql_real_query(m, sql.c_str(), sql.size());
        // Buffers the complete result on the client, as PQexec does, which keeps the two raw walks
        // comparable.
        MYSQL_RES* r = mysql_store_result(m);
        benchmark::DoNotOptimize(benchraw::WalkMaria(r));
        mysql_free_result(r);
    }
    mysql_close(m);
}

// A report grid of 10,000 data lines as the grid writers leave it (marker column last, hidden).
platform::TStringGrid ReportGrid() {
    // Row 0 holds the headings and rows 1 to 10,000 the data; column 0 stays unset, 1 to 12 are
    // the report columns and 13 the markers.
    platform::TStringGrid g(14, 10001);
    g.SetColWidth(13, -1);
    for (int c = 1; c <= 12; ++c) g.SetCell(c, 0, kCols[c - 1].name);
    // Row 3 gets "12.25" in the numeric column c4 and "text of 3" in c5, because a Date column
    // also counts as text here. Every 50th row carries the other marker, 200 rows in all.
    for (int r = 1; r <= 10000; ++r) {
        for (int c = 1; c <= 12; ++c)
            g.SetCell(
                c, r,
                kCols[c - 1].type[0] == 'N' ? std::to_string(r * c) + ".25" : "text of " + std::to_string(r));
        g.SetCell(13, r, r % 50 == 0 ? "[b][T][ST]o" : "[v]e");
    }
    return g;
}

// The query is opened but never executed: it only supplies the report definition, so no select is
// timed. It is declared before the loop because each converter keeps a plain pointer to it.
void BM_ConverterGrid(benchmark::State& state) {
    Env& e = EnvOf("pg");
    if (!e.ok) return state.SkipWithError("PostgreSQL test server not running");
    TSorvoQuery q(e.provider.get());
    q.xml = platform::TXMLDocument::FromXML(Definition("select 1"));
    q.Open("rep", "");
    const platform::TStringGrid grid = ReportGrid();
    TempFolder dir;
    const std::string file = dir / "grid.htm";
    for (auto _ : state) {
        TConvertStrGridToHTML conv;
        // The converter owns its grid through a unique_ptr, so every iteration hands it a fresh
        // copy, and the copying is included in the time.
        conv.FStringGrid = std::make_unique<platform::TStringGrid>(grid);
        conv.iview = &q;
        conv.QoProvider = e.provider.get();
        conv.SaveAsHtmlFile("rep", file);
    }
    state.counters["FileBytes"] = static_cast<double>(platform::FileSize(file));
}

void BM_RawIconvGrid(benchmark::State& state) {
    const platform::TStringGrid grid = ReportGrid();
    TempFolder dir;
    const std::string file = dir / "raw.txt";
    for (auto _ : state) {
        iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
        std::FILE* f = std::fopen(file.c_str(), "wb");
        // UTF-16 needs two bytes for each ASCII character, so the longest cell here, "text of
        // 10000" plus its line end, takes 30 bytes. The buffer is never grown: cell texts beyond
        // 126 such characters would need a larger one.
        std::string out(256, '\0');
        for (int r = 0; r < grid.RowCount(); ++r)
            for (int c = 1; c < grid.ColCount(); ++c) {
                std::string text = grid.Cell(c, r) + "\r\n";
                char* in = text.data();
                // iconv moves both pointers and lowers both counters as it converts, so all four
                // are set anew for each cell. What outLeft has lost is the number of bytes to
                // write.
                size_t inLeft = text.size(), outLeft = out.size();
                char* o = out.data();
                iconv(cd, &in, &inLeft, &o, &outLeft);
                std::fwrite(out.data(), 1, out.size() - outLeft, f);
            }
        // Closing flushes the buffered output inside the timed loop, and lets FileSize see the
        // full length afterwards.
        std::fclose(f);
        iconv_close(cd);
    }
    state.counters["FileBytes"] = static_cast<double>(platform::FileSize(file));
}

// Real time is used because the server works in another process, whose effort this process's CPU
// time would not show.
BENCHMARK(BM_PgIviewHtml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaIviewHtml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConverterGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawIconvGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgIviewHtml10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Each pair puts the engine's benchmark first and its raw baseline second. The strings must match
// the registered function names, so rename both together.
QO_BENCH_RATIOS({"BM_PgIviewHtml", "BM_PgRawWalk"}, {"BM_MariaIviewHtml", "BM_MariaRawWalk"},
                {"BM_ConverterGrid", "BM_RawIconvGrid"})
