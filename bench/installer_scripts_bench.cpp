// Statements per second of the SQL script runner on a 5,000-statement block file against PostgreSQL,
// through the whole road (dataset, console report), beside `psql -f` running the same statements from a
// plain file. Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "installer/InstallContext.h"
#include "installer/uInstallDbScripts.h"
#include "platform/Console.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

using dbmtest::Scramble;

constexpr int kStatements = 5000;

// A baseline schema with the benchmark's table, a session folder with the two script files and the
// connection registry, dropped at the end.
struct Fixture {
    db::ConnectParams p;
    std::unique_ptr<dbmtest::TestDb> db;
    TempFolder dir;

    bool Open() {
        const auto settings = testsupport::ServerFromEnv("pg");
        if (!settings) return false;
        p = testsupport::PgParams(*settings);
        db = std::make_unique<dbmtest::TestDb>(*settings, "postgre");
        db->admin().ExecuteDirect("create table bench_rows (n integer, label varchar(40))");
        dbmtest::WriteRegistry(dir, "bench", db->DbUser(), "postgre", db->DbCon(), Scramble(p.password));
        std::ofstream script(dir / "bench.sql", std::ios::binary);
        std::ofstream plain(dir / "plain.sql", std::ios::binary);
        plain << "set search_path to " << db->name() << ";\n";
        for (int i = 0; i < kStatements; ++i) {
            script << "<<\r\ninsert into bench_rows (n, label)\r\nvalues (" << i << ", 'row " << i
                   << "')\r\n>>\r\n";
            plain << "insert into bench_rows (n, label)\nvalues (" << i << ", 'row " << i << "');\n";
        }
        return true;
    }
};

void BM_ScriptRunnerPg5000(benchmark::State& state) {
    Fixture f;
    if (!f.Open()) return state.SkipWithError("PostgreSQL test server not running");
    const int devnull = ::open("/dev/null", O_RDWR);
    platform::TConsole quiet(devnull, devnull);
    SetInstallerConsole(&quiet);
    {
        TInstallContext Context;
        Context.DBManager = std::make_unique<TDBManager>(f.dir.path().string());
        Context.DBManager->gf->exepath = f.dir.path().string();
        Context.DBManager->ConnectToDatabase("bench");
        for (auto _ : state) {
            TInstallDbScripts runner(Context);
            runner.ExecuteSQLFile(f.dir / "bench.sql");
            if (runner.StatementsFailed != 0) state.SkipWithError("statements failed");
        }
        state.SetItemsProcessed(state.iterations() * kStatements);
    }
    SetInstallerConsole(nullptr);
    ::close(devnull);
}
BENCHMARK(BM_ScriptRunnerPg5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PsqlFilePg5000(benchmark::State& state) {
    Fixture f;
    if (!f.Open()) return state.SkipWithError("PostgreSQL test server not running");
    ::setenv("PGPASSWORD", f.p.password.c_str(), 1);  // for psql, kept off its command line
    const std::string command = "psql -q -X -h " + f.p.host + " -p " + std::to_string(f.p.port) + " -U " +
                                f.p.user + " -d " + f.p.database + " -f '" + f.dir / "plain.sql" +
                                "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("psql failed");
    state.SetItemsProcessed(state.iterations() * kStatements);
}
BENCHMARK(BM_PsqlFilePg5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_ScriptRunnerPg5000", "BM_PsqlFilePg5000"})
