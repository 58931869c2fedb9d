// A text print form's table of N rows of a data-source SQL composed into pages (the SQL opened through
// the form runtime, the fixed-page layout, running totals, the file written) beside the raw road: one
// libpq fetch of the same rows and the composed lines written with a plain stream. 500, 5,000 and 50,000
// rows; the ratio is printed for 5,000 (target 3 or less) and per_row shows whether time stays linear.
// Needs the PostgreSQL test server (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/BenchRows.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Files.h"
#include "platform/Xml.h"
#include "printing/uDosObject.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

namespace {

// Composes a text form with a table of database rows and times it against a plain fetch and file
// write. Bench fills benchrows once with kMostRows rows, which must cover the largest benchmark
// argument, and builds the form's definition, stored values and validator. Compose makes a new
// TDosObject per call from these shared parts. The raw benchmark calls Compose once before timing
// to get the lines it writes, so composing costs it nothing while it puts out the same text.
constexpr int kMostRows = 50000;

// Defines form f with one character field, docno, which the page header in Template prints. The
// name f is also the one given to TStructDef and TStoreData.
const char* const kForm =
    "<root><f cat=\"tstruct\"><a1>f</a1><a2>F</a2></f>"
    "<dc1 cat=\"dc\"><a1>dc1</a1><a2>H</a2><a3>1</a3><a5>ft</a5><a6>False</a6></dc1>"
    "<docno cat=\"field\" dcno=\"1\"><a1>docno</a1><a2>No</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></docno></root>";

// Names tie the parts together: source=sql1 is the node that Compose builds, label and amount are
// the columns selected by Sql, and {#amount} in the table footer is the total of amount.
std::vector<std::string> Template() {
    std::vector<std::string> t = {
        "<ph>", "Bench rows {docno     }",       "</ph>", "<table name=rows source=sql1>",
        "<th>", "Label                  Amount", "</th>", "{label             } {amount    }"};
    for (int i = 0; i < 9; ++i) t.emplace_back();
    for (const char* l :
         {"<tf>", "Total               {#amount}", "</tf>", "</table>", "<pf>", "-- end --", "</pf>"})
        t.emplace_back(l);
    return t;
}

// Compose pastes this text into XML unescaped, so the range is written with between; a condition
// such as id <= 500 would bring in a < that breaks the parsing.
std::string Sql(int rows) {
    return "select label, amount from benchrows where id between 1 and " + std::to_string(rows) +
           " order by id";
}

struct Bench {
    Bench() {
        settings = testsupport::ServerFromEnv("pg");
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", settings->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.DoDebug->Msg = [](const std::string&) {};
        g.StartPath = session->dir / "app/";
        platform::ForceDirectories(g.StartPath);
        benchrows::Create(*db, kMostRows);
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        // The order is fixed: the stored data and the validator take a pointer to the definition,
        // and the validator takes the stored data as well.
        def = std::make_unique<TStructDef>(*provider, "f", "", "", platform::TXMLDocument::FromXML(kForm));
        sd = std::make_unique<TStoreData>(def.get(), "f");
        sd->SubmitValue("docno", 1, "B/1", "", 0, 0, 0);
        validate = std::make_unique<TValidate>(provider.get());
        validate->sdef = def.get();
        validate->SetStoreData(sd.get());
    }
    // One composition of `rows` rows into StartPath/dpfile.txt; answers the composed text.
    std::string Compose(int rows) {
        // DSourceNode comes from this document, so the document is kept in a local that lives
        // until PrepareDoc is done.
        const platform::TXMLDocument source =
            platform::TXMLDocument::FromXML("<datasource><sql1>" + Sql(rows) + "</sql1></datasource>");
        TDosObject d;
        d.FormatLines = Template();
        d.StoreData = sd.get();
        d.validate = validate.get();
        d.dbm = session->dbm.get();
        d.DSourceNode = source.DocumentElement();
        d.StartPath = session->dbm->gf->StartPath;
        d.PrepareDoc();
        return d.Text();
    }
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::unique_ptr<TStoreData> sd;
    std::unique_ptr<TValidate> validate;
};

Bench& B() {
    static Bench b;
    return b;
}

// The counter is rows times iterations over elapsed time, inverted, so it shows the time per row:
// 5,000 rows in 10 ms give 2 µs. A steady value over the three sizes means linear time.
void PerRow(benchmark::State& state, int rows) {
    state.counters["per_row"] =
        benchmark::Counter(static_cast<double>(rows),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DosCompose(benchmark::State& state) {
    Bench& b = B();
    if (!b.session) return state.SkipWithError("test server not running");
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(b.Compose(rows).size());
    PerRow(state, rows);
}

void BM_RawFetchAndStream(benchmark::State& state) {
    Bench& b = B();
    if (!b.session) return state.SkipWithError("test server not running");
    const int rows = static_cast<int>(state.range(0));
    std::vector<std::string> lines;
    TDosObject::AddNewLines(b.Compose(rows), lines);
    const db::ConnectParams p = testsupport::AdminParams(*b.settings, "postgre");
    const std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, vals, 0);
    // The table is qualified with the database name because this connection is separate from the
    // session in which Compose runs its query.
    const std::string sql = "select label, amount from " + b.db->name() +
                            ".benchrows where id <= " + std::to_string(rows) + " order by id";
    const std::string file = b.session->dbm->gf->StartPath + "raw.txt";
    for (auto _ : state) {
        PGresult* r = PQexec(conn, sql.c_str());
        size_t bytes = 0;
        // Copies every value, so the raw side also pays for reading the fetched fields; the byte
        // sum, used below, keeps the loop from being optimized away.
        for (int i = 0; i < PQntuples(r); ++i)
            for (int j = 0; j < PQnfields(r); ++j) bytes += std::string(PQgetvalue(r, i, j)).size();
        PQclear(r);
        // The stream closes at the end of the pass, so flushing the file counts in the time.
        std::ofstream out(file, std::ios::binary);
        for (const std::string& l : lines) out << l << "\r\n";
        benchmark::DoNotOptimize(bytes);
    }
    PQfinish(conn);
    PerRow(state, rows);
}

}  // namespace

BENCHMARK(BM_DosCompose)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFetchAndStream)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first pair sets composing against the raw work at equal size; the pairs with 10 divide out
// the tenfold rows, so linear time gives about 1.
QO_BENCH_RATIOS({"BM_DosCompose/5000", "BM_RawFetchAndStream/5000"},
                {"BM_DosCompose/50000", "BM_DosCompose/5000", 10},
                {"BM_DosCompose/5000", "BM_DosCompose/500", 10})
