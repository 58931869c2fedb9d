// Master-data maps and tree tables on the test servers. BM_MDMapPost*: accumulating 10, 100 and 1,000 grid
// rows over 1, 10 and 100 items into a stock table and writing the master rows; the counter masterWrites
// (UPDATE statements on the master table per posting) follows the items, not the rows. BM_TreeInserts*: 1,000
// nodes added to a tree under random parents, each in its own transaction as saves add them, beside
// BM_TreeBareInserts*, the same number of plain INSERT statements of the node rows. The posting runs work in
// a transaction that is rolled back. Needs the test servers
// (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FormTables.h"
#include "transactions/uMDMap.h"
#include "transactions/uTreeObj.h"

namespace {

// Both tree benchmarks loop to this count, so the ratio at the end of the file compares equal
// numbers of nodes.
constexpr int kTreeNodes = 1000;

// One server's database, session and form definition, shared by the benchmarks that run on that
// server. The members stand in the order they depend on each other, so destruction, which goes
// backwards, drops the definition before the provider, and the session before the database.
struct Bench {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::string error;
    int masterUpdates = 0;  // UPDATE statements on the master table seen in the trace

    // Without server settings this returns early with error set and the pointers still null, so a
    // benchmark must check ok() before it touches anything else.
    explicit Bench(const char* server) {
        const auto s = testsupport::ServerFromEnv(server);
        if (!s) {
            error = "no test server settings";
            return;
        }
        const std::string kind = std::string(server) == "pg" ? "postgre" : "mariadb";
        db = std::make_unique<dbmtest::TestDb>(*s, kind);
        session = std::make_unique<dbmtest::Session>(*db, kind, s->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.IsService = true;
        // The callback keeps a pointer to this object, so a Bench must stay at its address; For()
        // sees to that by holding statics and handing out references.
        g.DoDebug->Msg = [this](const std::string& line) {
            if (platform::StartsText("update stock", platform::TrimLeft(line))) ++masterUpdates;
        };
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        def = std::make_unique<TStructDef>(
            *provider, "sinv", "", "",
            platform::TXMLDocument::FromXML(platform::ReadFileBytes(testsupport::FormFixture("sinv.xml"))));
        db::IDbConnection& a = db->admin();
        a.ExecuteDirect(
            "create table stock (stockid numeric(16,0), itemcode varchar(20), onhand numeric(14,2))");
        // The codes item1 to item100 cover the largest item count the posting benchmarks ask for,
        // and they must match the codes that GetFieldData makes up in MDMapPost.
        for (int i = 1; i <= 100; ++i)
            a.ExecuteDirect("insert into stock values (" + std::to_string(i) + ", 'item" + std::to_string(i) +
                            "', 0)");
        a.ExecuteDirect(
            "create table acctree (treeid numeric(16,0), parent numeric(16,0), recordid numeric(16,0), "
            "treeorder "
            "numeric(10,0), treelevel numeric(5,0), name varchar(40), gori varchar(1), transid varchar(8), "
            "ptable varchar(40), pfield varchar(40))");
        a.ExecuteDirect("create table acctreelink (parent numeric(16,0), child numeric(16,0))");
    }
    bool ok() const { return error.empty(); }
    // TreeInserts uses the ids 1 to 1,000 again in each iteration, so both the nodes and their
    // links have to go in between.
    void Empty() {
        db->admin().ExecuteDirect("delete from acctree");
        db->admin().ExecuteDirect("delete from acctreelink");
    }
};

// The first call builds both servers' objects, whichever one is asked for; later calls reuse them.
// The benchmarks call this before their loops, so the set-up is not timed.
Bench& For(const char* server) {
    static Bench pg("pg"), maria("mariadb");
    return std::string(server) == "pg" ? pg : maria;
}

void MDMapPost(benchmark::State& state, const char* server) {
    Bench& b = For(server);
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    const int rows = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    TMDMap map;
    map.sdef = b.def.get();
    auto d = std::make_unique<TDef>();
    d->Transid = "sinv";
    d->Table = "stock";
    d->SourceFrame = 2;
    // These lists run in parallel: position 0 pairs item with itemcode (0 decimals, type c),
    // position 1 pairs qty with onhand (2 decimals, type n). A further field needs an entry in
    // each of them, and its type must agree with the datatype that GetFieldData answers.
    d->target = {"@itemcode", "+onhand"};
    d->source = {"item", "qty"};
    d->decs = {"0", "2"};
    d->TargetTypes = "cn";
    map.defs.push_back(std::move(d));
    map.GetRowCount = [rows](int) { return rows; };
    // Rows go round the items: with 10 items, row 12 gives item3 (12 % 10 = 2, plus 1). So 100
    // rows over 10 items bring ten quantities of 2.5, or 25, to each item. With fewer rows than
    // items only as many items as rows are touched.
    map.GetFieldData = [items](const std::string& name, int row, pFieldData field) {
        *field = TFieldData{};
        field->datatype = name == "item" ? "c" : "n";
        field->Value = name == "item" ? "item" + std::to_string(1 + row % items) : "2.5";
    };
    int writes = 0;
    for (auto _ : state) {
        b.session->dbm->StartTransaction("app1");
        // Reset in each iteration, so that masterWrites reports the last posting alone and not a
        // sum that grows with the number of iterations.
        b.masterUpdates = 0;
        map.Submit("sinv", false);
        map.DoUpdate();
        writes = b.masterUpdates;
        // Puts onhand back to 0, so each iteration posts onto the same stock rows.
        b.session->dbm->RollBack("app1");
    }
    state.counters["rows"] = rows;
    state.counters["items"] = items;
    state.counters["masterWrites"] = writes;
}

void TreeInserts(benchmark::State& state, const char* server) {
    Bench& b = For(server);
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    TTreeObj tree;
    tree.DBM = b.session->dbm.get();
    tree.qop = b.provider.get();
    tree.TreeTable = "acctree";
    tree.TreeLink = "acctreelink";
    TDBManager& dbm = *b.session->dbm;
    for (auto _ : state) {
        // Seeded inside the loop: each iteration, on either server, builds the same tree.
        std::mt19937 random(7);
        for (int id = 1; id <= kTreeNodes; ++id) {
            // Node 1 goes under 0, and so does about every fourth later node; the rest get a
            // parent from 1 to id - 1, which is already in the tree. For id 5 that is 1 + random()
            // % 4, so 1 to 4. The test for id 1 must come first, since it keeps the modulo from
            // dividing by zero.
            const int parent = id == 1 || random() % 4 == 0 ? 0 : static_cast<int>(1 + random() % (id - 1));
            dbm.StartTransaction("app1");
            tree.TreeAdd(platform::Concat("N", std::to_string(id)), "i", "sinv", "sinv", "docno", parent, id,
                         id + 1000);
            dbm.Commit("app1");
        }
        state.PauseTiming();
        b.Empty();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kTreeNodes;
}

// The baseline writes flat rows, with parent 0 and level 1 throughout, and no acctreelink rows. It
// goes through the admin connection and opens no transaction per node.
void TreeBareInserts(benchmark::State& state, const char* server) {
    Bench& b = For(server);
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    db::IDbConnection& a = b.db->admin();
    for (auto _ : state) {
        for (int id = 1; id <= kTreeNodes; ++id)
            a.ExecuteDirect(
                "insert into acctree (treeid, parent, recordid, treeorder, treelevel, name, gori, transid, "
                "ptable, pfield) values (" +
                std::to_string(id) + ", 0, " + std::to_string(id + 1000) + ", " + std::to_string(id) +
                ", 1, 'N" + std::to_string(id) + "', 'i', 'sinv', 'sinv', 'docno')");
        // This runs with the clock on, unlike the clean-up in TreeInserts, so its cost is part of
        // the baseline's time.
        a.Rollback();
    }
    state.counters["nodes"] = kTreeNodes;
}

void BM_MDMapPostPg(benchmark::State& s) {
    MDMapPost(s, "pg");
}
void BM_MDMapPostMaria(benchmark::State& s) {
    MDMapPost(s, "mariadb");
}
void BM_TreeInsertsPg(benchmark::State& s) {
    TreeInserts(s, "pg");
}
void BM_TreeInsertsMaria(benchmark::State& s) {
    TreeInserts(s, "mariadb");
}
void BM_TreeBareInsertsPg(benchmark::State& s) {
    TreeBareInserts(s, "pg");
}
void BM_TreeBareInsertsMaria(benchmark::State& s) {
    TreeBareInserts(s, "mariadb");
}

// The first list is range(0), the rows, and the second range(1), the items, which makes nine runs
// per server.
BENCHMARK(BM_MDMapPostPg)->ArgsProduct({{10, 100, 1000}, {1, 10, 100}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MDMapPostMaria)->ArgsProduct({{10, 100, 1000}, {1, 10, 100}})->Unit(benchmark::kMillisecond);
// One iteration is already 1,000 transactions, so the count is fixed here; the bare inserts leave
// it to the library.
BENCHMARK(BM_TreeInsertsPg)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TreeInsertsMaria)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TreeBareInsertsPg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBareInsertsMaria)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_TreeInsertsPg", "BM_TreeBareInsertsPg"},
                {"BM_TreeInsertsMaria", "BM_TreeBareInsertsMaria"})
