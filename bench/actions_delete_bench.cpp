// The definition delete services on the PostgreSQL test server: DeleteTStructDef and DeleteIviewDef of 10
// and 200 forms and iviews (each with rows in the tables the deletes touch), beside the same statements run
// straight on the driver connection. The time per definition (the per_definition counter) is the figure to
// compare across the sizes: it stays flat when the largest size costs at most 1.2 times the smallest.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "actions/DefinitionDeleteSql.h"
#include "actions/uDoCoreAction.h"
#include "bench/BenchRatio.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// Rows of n forms and n iviews in the definition, layout, page, toolbar and template tables.
void Seed(db::IDbConnection& c, int n) {
    std::string forms, iviews, pages, layouts, toolbars, templates, smart;
    for (int i = 0; i < n; ++i) {
        const std::string f = "'bf" + std::to_string(i) + "'", v = "'bv" + std::to_string(i) + "'";
        const std::string sep = i ? "," : "";
        forms += sep + "(" + f + ",1)";
        iviews += sep + "(" + v + ",1)";
        pages += sep + "('ts_bf" + std::to_string(i) + "',1),('iv_bv" + std::to_string(i) + "',1)";
        layouts += sep + "(" + f + ")";
        toolbars += sep + "('tstruct'," + f + "),('iview'," + v + ")";
        templates += sep + "('Tstruct'," + f + "),('Iview'," + v + ")";
        smart += sep + "('all'," + v + ")";
    }
    // The rows the previous iteration deleted are cleared first, so that each iteration scans tables of the
    // same size.
    c.ExecuteDirect(
        "vacuum tstructs, iviews, qopages, qo_layoutdesign, qotoolbar, templates, qop_smartviews_config");
    c.ExecuteDirect("insert into tstructs (name, blobno) values " + forms);
    c.ExecuteDirect("insert into iviews (name, blobno) values " + iviews);
    c.ExecuteDirect("insert into qopages (name, blobno) values " + pages);
    c.ExecuteDirect("insert into qo_layoutdesign (transid) values " + layouts);
    c.ExecuteDirect("insert into qotoolbar (stype, name) values " + toolbars);
    c.ExecuteDirect("insert into templates (type, iviewid) values " + templates);
    c.ExecuteDirect("insert into qop_smartviews_config (username, ivname) values " + smart);
}

struct World {
    explicit World(const testsupport::ServerSettings& s)
        : db(s, "postgre"), session(db, "postgre", s.password) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = session.dir / "app";
        g.AppName = "app1";
        g.username = "admin";
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
};

// Seconds per deleted definition (a form or an iview), from the timed part of each iteration.
void Report(benchmark::State& state, int n) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n * 2);
    state.counters["per_definition"] = benchmark::Counter(
        2.0 * n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DeleteDefinitions(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    World w(*server);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Seed(w.db.admin(), n);
        TDoCoreAction engine(w.provider.get());
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            engine.DeleteTStructDef("bf" + std::to_string(i), true, "");
            engine.DeleteIviewDef("bv" + std::to_string(i), true);
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, n);
}

// The same statements on the driver connection, without the engine and the session's datasets.
void BM_RawDeleteDefinitions(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    World w(*server);
    db::IDbConnection& c = w.db.admin();
    const int n = static_cast<int>(state.range(0));
    // A menu page's access rows and the page, under both of its names.
    auto deletePages = [&](const char* page, const char* oldPage, const std::string& name) {
        for (const char* prefix : {page, oldPage}) {
            c.ExecuteDirect(std::string("delete from qouseraccess where stype = 'p' and sname = '") + prefix +
                            name + "'");
            c.ExecuteDirect(std::string("delete from qopages where name = '") + prefix + name + "'");
        }
    };
    for (auto _ : state) {
        Seed(c, n);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            const std::string f = "bf" + std::to_string(i), v = "bv" + std::to_string(i);
            c.ExecuteDirect("delete from tstructs where name = '" + f + "'");
            c.ExecuteDirect("select * from qo_layoutdesign where transid = '" + f + "'");
            c.ExecuteDirect("delete from qo_layoutdesign where transid = '" + f + "'");
            c.ExecuteDirect("delete from qo_layoutdesign_saved where transid = '" + f + "'");
            deletePages("PageTs", "ts_", f);
            for (const std::string& sql : deletesql::FormAppStatements(f)) c.ExecuteDirect(sql);
            c.ExecuteDirect("delete from iviews where name = '" + v + "'");
            c.ExecuteDirect("delete from qouseraccess where stype = 'i' and sname = '" + v + "'");
            c.ExecuteDirect("delete from qoscripts where stype = 'iview' and sname = '" + v + "'");
            deletePages("PageIv", "iv_", v);
            for (const std::string& sql : deletesql::IviewAppStatements(v, "admin")) c.ExecuteDirect(sql);
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, n);
}

BENCHMARK(BM_DeleteDefinitions)->Arg(10)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDeleteDefinitions)->Arg(10)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_DeleteDefinitions/10", "BM_RawDeleteDefinitions/10"},
                {"BM_DeleteDefinitions/200", "BM_RawDeleteDefinitions/200"})
