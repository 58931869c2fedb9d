// One service call frame (session object, connect with the key check, close with the service log row and
// the next key) beside one bare connect and one bare INSERT of the service log row through the raw
// driver, and beside the database session's own connect with the same INSERT (what the frame adds to the
// session it builds). Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers
// env)"); a server that is not running is skipped.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/RawStatements.h"
#include "services/uKMVCommonObj.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// Times three ways of connecting to a test server and writing one service log row, on two database
// kinds. The benchmarks of one kind share a single static instance, which holds the database, the
// folder with the registry and the current session key. Its constructor must finish the registry
// before it makes a first Login call, because that call connects through it. From then on the key
// forms a chain: a call sends the current key and returns its successor, so the calls have to run
// one after another. Without server settings db stays null, and the benchmarks skip themselves.
struct Bench {
    explicit Bench(const std::string& kind) : kind(kind) {
        settings = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, kind);
        // The name app1 must match the one given to CreateDbManager, ConnectToDB and
        // ConnectToDatabase below.
        dbmtest::WriteRegistry(dir, "app1", db->DbUser(), kind, db->DbCon(),
                               dbmtest::Scramble(settings->password));
        WriteBytes(dir / "qoprops.xml", "");
        // No key exists yet, so Login sends an empty appsessionkey; its answer starts the chain.
        key = Call("Login");
    }
    // One call; answers the next key.
    std::string Call(const std::string& service) {
        // A new object for each call keeps its construction and destruction inside the measured
        // time.
        TKMVCommonObj obj;
        obj.ProgramFolder = dir.path().string();
        obj.Settings.SecretFile = dir / "secret";
        obj.servicename = service;
        obj.XMLDoc = platform::TXMLDocument::FromXML(
            "<root username=\"admin\" sessionid=\"B1\" appsessionkey=\"" + key + "\"/>");
        obj.CreateDbManager("app1");
        obj.ConnectToDB("app1");
        obj.CloseProject();
        // Read only after CloseProject, since closing produces the next key.
        return obj.appsessionkey;
    }
    // Dereferences settings and db, so call it only after the check that db is set.
    db::ConnectParams Raw() const {
        return kind == "postgre" ? testsupport::PgParams(*settings, db->name())
                                 : testsupport::MariaParams(*settings, db->name());
    }
    std::string kind;
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    TempFolder dir;
    std::string key;
};

// The first call builds both instances, whichever kind is asked for, so the setup of both servers
// stays outside the timed loops.
Bench& For(const std::string& kind) {
    static Bench pg("postgre"), my("mariadb");
    return kind == "postgre" ? pg : my;
}

void CallFrame(benchmark::State& state, const std::string& kind) {
    Bench& b = For(kind);
    if (!b.db) {
        state.SkipWithError("test server not running");
        return;
    }
    for (auto _ : state) {
        // The answer replaces the key just spent; reusing the old one would break the chain for
        // the next round.
        b.key = b.Call("Save");
        if (b.key.empty()) state.SkipWithError("no key");
    }
}

void RawConnectInsert(benchmark::State& state, const std::string& kind) {
    Bench& b = For(kind);
    if (!b.db) {
        state.SkipWithError("test server not running");
        return;
    }
    const std::string insert =
        "insert into zantrolog (sessionid, username, calledon, callfinished, structname, recordid, "
        "servicename, "
        "serviceresult, timetaken, dbtimetaken, db_conntime) values ('B1', 'admin', '2024-03-05 10:11:12', "
        "'2024-03-05 10:11:12', '', 0, 'Save', 'success', 1, 0, 0)";
    for (auto _ : state) {
        // The connection is opened anew in each round, so its cost is timed along with the INSERT.
        const std::string failure =
            benchraw::WithRawStatements(kind, b.Raw(), b.db->name(), [&](const auto& run) { run(insert); });
        if (!failure.empty()) state.SkipWithError(failure.c_str());
    }
}

void SessionConnectInsert(benchmark::State& state, const std::string& kind) {
    Bench& b = For(kind);
    if (!b.db) {
        state.SkipWithError("test server not running");
        return;
    }
    for (auto _ : state) {
        TDBManager dbm(b.dir.path().string());
        dbm.gf->IsService = true;
        dbm.ConnectToDatabase("app1");
        // Declared after dbm, so the dataset is destroyed before the manager it came from.
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        x->Append("zantrolog");
        x->Submit("sessionid", "B1", "c");
        x->Submit("username", "admin", "c");
        x->Submit("servicename", "Save", "c");
        x->Submit("serviceresult", "success", "c");
        x->Submit("recordid", "0", "n");
        x->Post();
    }
}

// Real time is reported because the client mostly waits for the server, which its own CPU time
// would not show.
BENCHMARK_CAPTURE(CallFrame, pg, std::string("postgre"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RawConnectInsert, pg, std::string("postgre"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SessionConnectInsert, pg, std::string("postgre"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(CallFrame, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RawConnectInsert, mariadb, std::string("mariadb"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SessionConnectInsert, mariadb, std::string("mariadb"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"CallFrame/pg", "RawConnectInsert/pg"}, {"CallFrame/mariadb", "RawConnectInsert/mariadb"},
                {"CallFrame/pg", "SessionConnectInsert/pg"},
                {"CallFrame/mariadb", "SessionConnectInsert/mariadb"})
