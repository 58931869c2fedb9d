// Laying out a generated detail table of 200 columns (PrepareDetailData: the detail statement prepared to
// learn its columns, then a header band, a master band and 400 memo views added to the template model),
// beside the raw work: the same statement prepared and described through libpq, and pugixml building the
// same bands and cells directly. Needs the PostgreSQL test server (scripts/test-servers start;
// eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "platform/Concat.h"
#include "printing/uQofastRun.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// Times PrepareDetailData on a wide generated table against the same describing and XML building
// done by hand. Bench makes the session, the engine and one open configuration row once; each
// timed pass then reloads the template and lets the engine add to it. The raw side opens its own
// connection and repeats the work with the same statement and template. kColumns sets the
// statement, the column layouts and the counts checked at the end, so a changed value carries
// through all of them.
constexpr int kColumns = 200;

const char* const kTemplate =
    "<TfrxReport><TfrxDataPage Name=\"Data\"/><TfrxReportPage Name=\"P\"><TfrxDetailData Name=\"D\" "
    "Top=\"100\" Height=\"30\" Width=\"700\"/></TfrxReportPage></TfrxReport>";

// Gives select 1 as c1, 2 as c2 and so on to 200 as c200. It reads no table and holds no quote, so
// the constructor can put it inside a quoted SQL literal as it is.
std::string DetailSql() {
    std::string sql = "select ";
    for (int i = 1; i <= kColumns; ++i)
        sql += (i > 1 ? ", " : "") + std::to_string(i) + " as c" + std::to_string(i);
    return sql;
}

// One entry per column, joined by a tilde: 1|Col 1||30~2|Col 2||30 and so on. The 30 equals the
// cell width and the step between columns on the raw side.
std::string Layouts() {
    std::string s;
    for (int i = 1; i <= kColumns; ++i)
        s += platform::Concat(i > 1 ? "~" : "", std::to_string(i), "|Col ", std::to_string(i), "||30");
    return s;
}

struct Bench {
    Bench() {
        settings = testsupport::ServerFromEnv("pg");
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", settings->password);
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        engine = std::make_unique<TQofastRunEngine>(*provider);
        db->admin().ExecuteDirect(
            "insert into qo_configure_fast_prints (detail_datasource_sql_text, tbl_detail_band, "
            "detail_data_frame_type) values ('" +
            DetailSql() + "', '" + Layouts() + "', '')");
        row = session->dbm->GetXDS(nullptr);
        row->SetSqlText("select * from qo_configure_fast_prints");
        row->open();
    }
    // The reverse order of destruction matters: row and engine go before the provider and the
    // session they were made from.
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TQofastRunEngine> engine;
    std::unique_ptr<TXDS> row;
};

Bench& B() {
    static Bench b;
    return b;
}

void BM_PrepareDetailData(benchmark::State& state) {
    Bench& b = B();
    if (!b.engine) return state.SkipWithError("test server not running");
    size_t size = 0;
    for (auto _ : state) {
        // PrepareDetailData adds to the loaded model, so without this reload a second pass would
        // start from 405 objects instead of the template's three. The raw side parses the template
        // inside its loop as well.
        b.engine->frxReport->LoadFromString(kTemplate);
        report::TReportObject page = b.engine->frxReport->Pages().at(0);
        b.engine->PrepareDetailData(report::TReportObject(), page.Children().at(0), *b.row);
    }
    size = b.engine->frxReport->AllObjects().size();
    // The data page, the report page, the detail band, the added header and master bands, the cells.
    if (size != 5 + 2 * kColumns)
        state.SkipWithError(("the table has " + std::to_string(size) + " objects").c_str());
}

void BM_RawDescribeAndPugixml(benchmark::State& state) {
    Bench& b = B();
    if (!b.engine) return state.SkipWithError("test server not running");
    const db::ConnectParams p = testsupport::AdminParams(*b.settings, "postgre");
    const std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, vals, 0);
    const std::string sql = DetailSql();
    size_t size = 0;
    for (auto _ : state) {
        // The empty name is the unnamed statement, which a new prepare replaces; a named one would
        // fail on the second pass because it already exists. Describing it yields the column names
        // without running the query.
        PQclear(PQprepare(c, "", sql.c_str(), 0, nullptr));
        PGresult* d = PQdescribePrepared(c, "");
        const int n = PQnfields(d);
        pugi::xml_document doc;
        doc.load_string(kTemplate);
        pugi::xml_node page = doc.first_child().child("TfrxReportPage");
        pugi::xml_node detail = page.child("TfrxDetailData");
        detail.append_attribute("KeepHeader") = "True";
        pugi::xml_node header = page.append_child("TfrxHeader");
        header.append_attribute("Name") = "Header1";
        header.append_attribute("Top") = "100";
        header.append_attribute("Width") = "700";
        header.append_attribute("Stretched") = "True";
        // The added header takes over the detail band's old top of 100, and the detail band moves
        // down to 140. Assigning through attribute() changes the existing value, where
        // append_attribute would add a second Top.
        detail.attribute("Top") = "140";
        pugi::xml_node master = page.append_child("TfrxMasterData");
        master.append_attribute("Name") = "MasterData1";
        master.append_attribute("Top") = "175";
        master.append_attribute("Width") = "700";
        master.append_attribute("RowCount") = "1";
        int memo = 0;
        double x = 10;
        for (int i = 0; i < n; ++i) {
            const std::string name = PQfname(d, i);
            // Cell 0 goes into the header and cell 1 into the detail band, both at the same Left.
            // Column c1 gives Memo1 with Col 1 and Memo2 with [DBXQuery2."c1"] at 10; c2 gives
            // Memo3 and Memo4 at 40.
            for (int cell = 0; cell < 2; ++cell) {
                pugi::xml_node m = (cell ? detail : header).append_child("TfrxMemoView");
                m.append_attribute("Name") = ("Memo" + std::to_string(++memo)).c_str();
                m.append_attribute("Text") =
                    (cell ? "[DBXQuery2.\"" + name + "\"]" : "Col " + std::to_string(i + 1)).c_str();
                if (!cell) {
                    m.append_attribute("ExpressionDelimiters") = "";
                    m.append_attribute("StretchMode") = "smActualHeight";
                    m.append_attribute("ShiftMode") = "smWhenOverlapped";
                }
                m.append_attribute("Left") = std::to_string(static_cast<int>(x)).c_str();
                m.append_attribute("Top") = "0";
                m.append_attribute("Width") = "30";
                m.append_attribute("Height") = "25";
                m.append_attribute("Frame.Typ") = "15";
                m.append_attribute("Align") = "baNone";
                m.append_attribute("HAlign") = cell ? "haRight" : "haCenter";
                m.append_attribute("Font.Size") = "10";
                m.append_attribute("Font.Color") = "0";
                if (!cell) m.append_attribute("Font.Style") = "1";
                m.append_attribute("Font.Name") = "tahoma";
                m.append_attribute("AutoWidth") = "False";
                if (cell) m.append_attribute("StretchMode") = "smMaxHeight";
            }
            x += 30;
        }
        header.append_attribute("Height") = "25";
        detail.attribute("Height") = "25";
        PQclear(d);
        size = static_cast<size_t>(memo);
        benchmark::DoNotOptimize(doc.first_child());
    }
    PQfinish(c);
    // Two cells per column make 400. A failed connection describes no columns, leaves the count at
    // 0 and ends here as an error.
    if (size != 2 * kColumns) state.SkipWithError("the raw table has another number of cells");
}

// Waiting for the server does not count as CPU time of this process, so wall time is measured on
// both sides.
BENCHMARK(BM_PrepareDetailData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawDescribeAndPugixml)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_PrepareDetailData", "BM_RawDescribeAndPugixml"})
