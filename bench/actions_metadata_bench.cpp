// The table metadata read and update on the PostgreSQL test server over 27 and 500 tables of eight columns
// with a primary and a foreign key each: the engine's read (two catalogue queries and the document) and
// its update with a document the schema already matches (the same two queries and the comparison), beside
// the two catalogue queries run straight on the driver connection. Figures to read: the queries counter
// stays 2 at both sizes, and per_column (time per column) stays flat from 27 to 500 tables when the cost
// is linear in the columns. Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers
// env)").
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "actions/MetadataSql.h"
#include "actions/uDoCoreAction.h"
#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

constexpr int kColumns = 8;

// A schema with n tables mdb0 ... mdb<n-1>, each keyed and referring to the first.
struct World {
    World(const testsupport::ServerSettings& s, int n)
        : db(s, "postgre"), session(db, "postgre", s.password) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = session.dir / "app";
        g.AppName = "app1";
        g.username = "admin";
        g.DoDebug->Msg = [this](const std::string& line) {
            if (platform::ContainsText(line, "information_schema") ||
                platform::ContainsText(line, "PG_CONSTRAINT"))
                ++queries;
        };
        for (int i = 0; i < n; ++i) {
            const std::string t = "mdb" + std::to_string(i);
            db.admin().ExecuteDirect(
                "create table " + t +
                " (id numeric(10) not null, code varchar(20) not null default 'x', name "
                "varchar(100), qty numeric(12,2), amount numeric(14,4) default 0, madeon "
                "timestamp, notes text, refid numeric(10), constraint " +
                t + "_pk primary key (id))");
            db.admin().ExecuteDirect("alter table " + t + " add constraint " + t +
                                     "_fk foreign key (refid) references mdb0 (id)");
            tables += (i ? "," : "") + t;
        }
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::string tables;
    int queries = 0;
};

// One schema per size, made once and kept for the run.
World& WorldOf(int n) {
    static std::map<int, std::unique_ptr<World>> worlds;
    auto& w = worlds[n];
    if (!w) w = std::make_unique<World>(*testsupport::ServerFromEnv("pg"), n);
    return *w;
}

void Report(benchmark::State& state, World& w, int n, int queriesBefore) {
    state.counters["per_column"] =
        benchmark::Counter(static_cast<double>(n) * kColumns,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["queries"] =
        static_cast<double>(w.queries - queriesBefore) / static_cast<double>(state.iterations());
}

void BM_MetadataRead(benchmark::State& state) {
    if (!testsupport::ServerFromEnv("pg")) return state.SkipWithError("PostgreSQL test server not running");
    const int n = static_cast<int>(state.range(0));
    World& w = WorldOf(n);
    TDoCoreAction engine(w.provider.get());
    const int before = w.queries;
    for (auto _ : state) {
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<metadata></metadata>");
        engine.getTableInfo(w.tables, doc.DocumentElement());
        benchmark::DoNotOptimize(doc);
    }
    Report(state, w, n, before);
}

void BM_MetadataUpdate(benchmark::State& state) {
    if (!testsupport::ServerFromEnv("pg")) return state.SkipWithError("PostgreSQL test server not running");
    const int n = static_cast<int>(state.range(0));
    World& w = WorldOf(n);
    TDoCoreAction engine(w.provider.get());
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<metadata></metadata>");
    engine.getTableInfo(w.tables, doc.DocumentElement());
    const std::string xml = doc.Xml();
    const int before = w.queries;
    for (auto _ : state) {
        engine.msgnode = TDoCoreAction::MessageOpening;
        if (engine.UpdateMETAdata(xml) != "MetaData updated successfully.")
            return state.SkipWithError("the update changed the schema");
    }
    Report(state, w, n, before);
}

// The two catalogue queries on the driver connection, their rows read once.
void BM_RawCatalogueRead(benchmark::State& state) {
    if (!testsupport::ServerFromEnv("pg")) return state.SkipWithError("PostgreSQL test server not running");
    const int n = static_cast<int>(state.range(0));
    World& w = WorldOf(n);
    const std::string columns = metasql::ColumnQuery("postgre", "lower", w.tables);
    const std::string keys = metasql::ConstraintQuery("postgre", "lower", w.tables, "");
    for (auto _ : state) {
        size_t bytes = 0;
        for (const std::string* sql : {&columns, &keys}) {
            std::unique_ptr<db::IDbResult> r = w.db.admin().QueryDirect(*sql);
            for (int64_t row = 0; row < r->RowCount(); ++row)
                for (int c = 0; c < r->ColumnCount(); ++c) bytes += r->Value(row, c).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, w, n, w.queries);
}

BENCHMARK(BM_MetadataRead)->Arg(27)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetadataUpdate)->Arg(27)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCatalogueRead)->Arg(27)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_MetadataRead/27", "BM_RawCatalogueRead/27"},
                {"BM_MetadataRead/500", "BM_RawCatalogueRead/500"},
                {"BM_MetadataUpdate/27", "BM_RawCatalogueRead/27"},
                {"BM_MetadataUpdate/500", "BM_RawCatalogueRead/500"})
