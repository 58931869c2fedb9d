// The release imports on the PostgreSQL test server: a ".tab" file of 1,000 and 10,000 qousers rows
// beside the same rows as bare INSERTs, and the ordering of 50, 100 and 200 imported pages under ten
// folders. Rows or pages per second is the figure to compare across the sizes: linear when the largest
// size costs at most 1.2 times the smallest per item.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "definitions/import/uImportDiff.h"
#include "platform/Files.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// Holds the server connection and all that is built on it. When no server is configured the three
// pointers stay null, so each benchmark tests server before it touches anything else.
struct World {
    World() : server(testsupport::ServerFromEnv("pg")) {
        if (!server) return;
        db = std::make_unique<dbmtest::TestDb>(*server, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", server->password);
        provider = std::make_unique<TQoProvider>(session->dbm.get());
    }
    std::optional<testsupport::ServerSettings> server;
    // The declaration order matters: members are destroyed in reverse, so the provider goes before
    // the session whose manager it was given, and the session before the database it was opened
    // on.
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    TempFolder folder;
};

// Gives the attributes of one row without the enclosing ROW tag. Row 8 gets username user8,
// usergroup g1 (8 % 7) and groupno 3 (8 % 5). The bare INSERT benchmark repeats these formulas, so
// a change here has to be made there too, or the two no longer load the same data.
std::string UserRow(int i) {
    return "username=\"user" + std::to_string(i) + "\" usergroup=\"g" + std::to_string(i % 7) +
           "\" email=\"u" + std::to_string(i) + "@example.invalid\" groupno=\"" + std::to_string(i % 5) +
           "\"";
}

// The attribute names declared in the metadata must match those UserRow writes. Rows are numbered
// from 0, so 1000 rows run from user0 to user999 and no username occurs twice.
std::string UsersPacket(int rows) {
    std::string x =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"username\" fieldtype=\"string\" WIDTH=\"50\"/><FIELD attrname=\"usergroup\" "
        "fieldtype=\"string\" WIDTH=\"50\"/><FIELD attrname=\"email\" fieldtype=\"string\" WIDTH=\"100\"/>"
        "<FIELD attrname=\"groupno\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (int i = 0; i < rows; ++i) x += "<ROW " + UserRow(i) + "/>";
    return x + "</ROWDATA></DATAPACKET>";
}

// Has one row per column of the packet: the text columns give cwidth, with the same 50, 50 and 100
// as the packet's metadata, and groupno gives nwidth instead.
const char* const kUserWidths =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"30\"/><FIELD attrname=\"cwidth\" "
    "fieldtype=\"string\" "
    "WIDTH=\"10\"/><FIELD attrname=\"nwidth\" fieldtype=\"string\" "
    "WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA>"
    "<ROWDATA><ROW name=\"username\" cwidth=\"50\"/><ROW name=\"usergroup\" cwidth=\"50\"/><ROW "
    "name=\"email\" "
    "cwidth=\"100\"/><ROW name=\"groupno\" nwidth=\"5\"/></ROWDATA></DATAPACKET>";

void BM_ImportTableData(benchmark::State& state) {
    World w;
    if (!w.server) return state.SkipWithError("PostgreSQL test server not running");
    const int rows = static_cast<int>(state.range(0));
    const std::string tab = w.folder / "qousers.tab";
    platform::WriteFileBytes(tab, UsersPacket(rows));
    // The widths file shares the folder and base name of the .tab file; only the path of the .tab
    // file is passed to StructureDiff.
    platform::WriteFileBytes(w.folder / "qousers.fld", kUserWidths);
    TImportDiff diff(w.provider.get(), true);
    for (auto _ : state) {
        // Emptying the table is left out of the timing, and it lets the second pass import into
        // the same empty table as the first instead of meeting its own rows again.
        state.PauseTiming();
        w.db->admin().ExecuteDirect("delete from qousers");
        state.ResumeTiming();
        diff.StructureDiff(tab);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
}
// The fixed count keeps the library from repeating the slow import until its minimum time is
// reached: the larger size imports 20,000 rows in all.
BENCHMARK(BM_ImportTableData)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same rows as one bare INSERT each.
void BM_RawInsertRows(benchmark::State& state) {
    World w;
    if (!w.server) return state.SkipWithError("PostgreSQL test server not running");
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        w.db->admin().ExecuteDirect("delete from qousers");
        state.ResumeTiming();
        // Sends one statement per row, so 1000 rows cost 1000 calls to the server. The SQL text is
        // built inside the timed part and counts towards the result.
        for (int i = 0; i < rows; ++i)
            w.db->admin().ExecuteDirect(
                "insert into qousers (username, usergroup, email, groupno) values ('user" +
                std::to_string(i) + "', 'g" + std::to_string(i % 7) + "', 'u" + std::to_string(i) +
                "@example.invalid', " + std::to_string(i % 5) + ")");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
}
BENCHMARK(BM_RawInsertRows)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// `pages` new pages, each under one of ten folders, ordered after the import stored them.
void BM_SetPageOrder(benchmark::State& state) {
    World w;
    if (!w.server) return state.SkipWithError("PostgreSQL test server not running");
    const int pages = static_cast<int>(state.range(0));
    db::IDbConnection& admin = w.db->admin();
    // One object serves all passes, which is why its page list is replaced in each of them.
    TImportDiff diff(w.provider.get(), true);
    for (auto _ : state) {
        state.PauseTiming();
        // Removes folders and pages alike, so each pass orders freshly inserted pages rather than
        // those the previous pass has already ordered.
        admin.ExecuteDirect("delete from qopages");
        // The folders are top-level rows: empty parent, level 0 and order numbers 1 to 10. The
        // pages inserted below name no ordno or levelno.
        for (int f = 0; f < 10; ++f)
            admin.ExecuteDirect(
                "insert into qopages (name, blobno, parent, ordno, levelno, visible) values ('folder" +
                std::to_string(f) + "', 1, '', " + std::to_string(f + 1) + ", 0, 'T')");
        // Assigning a new list frees the old one. If the lines were added to the same list, the
        // second pass with 50 pages would hand over 100 entries.
        diff.pinfo = std::make_unique<platform::TStringList>();
        for (int i = 0; i < pages; ++i) {
            // The remainder spreads the pages evenly: page 23 goes under folder3, and its line in
            // the list reads "23,pg23,folder3". With 50 pages each folder receives five.
            const std::string name = "pg" + std::to_string(i), parent = "folder" + std::to_string(i % 10);
            admin.ExecuteDirect("insert into qopages (name, blobno, parent, visible) values ('" + name +
                                "', 1, '" + parent + "', 'T')");
            diff.pinfo->Add(std::to_string(i) + "," + name + "," + parent);
        }
        state.ResumeTiming();
        // Only this call is timed; the inserts and the list it works from are prepared while the
        // clock is stopped.
        diff.SetPageOrder();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pages);
}
BENCHMARK(BM_SetPageOrder)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Each pair sets the import against the bare inserts of the same row count, so the ratio shows
// what the import adds to the plain cost of the rows.
QO_BENCH_RATIOS({"BM_ImportTableData/1000", "BM_RawInsertRows/1000"},
                {"BM_ImportTableData/10000", "BM_RawInsertRows/10000"})
