// Statements per second of the SQL script runner on a 5,000-statement block file against PostgreSQL,
// through the whole road (dataset, console report), beside `psql -f` running the same statements from a
// plain file. Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "installer/InstallerGlobals.h"
#include "installer/uInstallDbScripts.h"
#include "platform/Console.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

using dbmtest::Scramble;

constexpr int kStatements = 5000;

// A schema with the session's tables and the two script files, dropped at the end.
struct Fixture {
    db::ConnectParams p;
    std::string schema = "qobench_" + std::to_string(::getpid());
    std::filesystem::path dir = std::filesystem::temp_directory_path() / schema;
    std::unique_ptr<db::IDbConnection> admin;

    bool Open() {
        const auto settings = testsupport::ServerFromEnv("pg");
        if (!settings) return false;
        p = testsupport::PgParams(*settings);
        admin = db::CreatePgConnection();
        admin->Connect(p);
        admin->ExecuteDirect("create schema " + schema);
        admin->ExecuteDirect("set search_path to " + schema);
        admin->ExecuteDirect(
            "create table connectinfo (connectno integer primary key, lastnumber bigint, lastupdated "
            "timestamp, active varchar(1))");
        admin->ExecuteDirect("create sequence connectnoseq minvalue 1 maxvalue 9999 cycle");
        admin->ExecuteDirect("create table qoprops (name varchar(30), props text, blobno integer)");
        admin->ExecuteDirect("create table bench_rows (n integer, label varchar(40))");
        std::filesystem::create_directories(dir);
        std::ofstream((dir / "qoapps.xml").string(), std::ios::binary)
            << "<connections><bench><dbuser>" << p.user << "\\" << p.database << "\\" << schema
            << "</dbuser><db>postgre</db><version></version><dbcon>" << p.host << ":" << p.port
            << "</dbcon><driver>dbx</driver><pwd>" << Scramble(p.password) << "</pwd></bench></connections>";
        std::ofstream script((dir / "bench.sql").string(), std::ios::binary);
        std::ofstream plain((dir / "plain.sql").string(), std::ios::binary);
        plain << "set search_path to " << schema << ";\n";
        for (int i = 0; i < kStatements; ++i) {
            script << "<<\r\ninsert into bench_rows (n, label)\r\nvalues (" << i << ", 'row " << i
                   << "')\r\n>>\r\n";
            plain << "insert into bench_rows (n, label)\nvalues (" << i << ", 'row " << i << "');\n";
        }
        return true;
    }
    ~Fixture() {
        if (admin) admin->ExecuteDirect("drop schema " + schema + " cascade");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_ScriptRunnerPg5000(benchmark::State& state) {
    Fixture f;
    if (!f.Open()) return state.SkipWithError("PostgreSQL test server not running");
    const int devnull = ::open("/dev/null", O_RDWR);
    platform::TConsole quiet(devnull, devnull);
    SetInstallerConsole(&quiet);
    {
        TDBManager dbm(f.dir.string());
        dbm.gf->exepath = f.dir.string();
        dbm.ConnectToDatabase("bench");
        DBManager = &dbm;
        for (auto _ : state) {
            TInstallDbScripts runner;
            runner.ExecuteSQLFile((f.dir / "bench.sql").string());
            if (runner.StatementsFailed != 0) state.SkipWithError("statements failed");
        }
        state.SetItemsProcessed(state.iterations() * kStatements);
        DBManager = nullptr;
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
                                f.p.user + " -d " + f.p.database + " -f '" + (f.dir / "plain.sql").string() +
                                "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("psql failed");
    state.SetItemsProcessed(state.iterations() * kStatements);
}
BENCHMARK(BM_PsqlFilePg5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_ScriptRunnerPg5000", "BM_PsqlFilePg5000"})
