// Statements per second of the SQL script runner on a 5,000-statement block file against PostgreSQL,
// through the whole road (dataset, console report). Needs the test servers
// (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "installer/InstallerGlobals.h"
#include "installer/uInstallDbScripts.h"
#include "platform/Console.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

using dbmtest::Scramble;

void BM_ScriptRunnerPg5000(benchmark::State& state) {
    const auto settings = testsupport::ServerFromEnv("pg");
    if (!settings) return state.SkipWithError("PostgreSQL test server not running");
    const db::ConnectParams p = testsupport::PgParams(*settings);

    const std::string schema = "qobench_" + std::to_string(::getpid());
    auto admin = db::CreatePgConnection();
    admin->Connect(p);
    admin->ExecuteDirect("create schema " + schema);
    admin->ExecuteDirect("set search_path to " + schema);
    admin->ExecuteDirect(
        "create table connectinfo (connectno integer primary key, lastnumber bigint, lastupdated timestamp, "
        "active varchar(1))");
    admin->ExecuteDirect("create sequence connectnoseq minvalue 1 maxvalue 9999 cycle");
    admin->ExecuteDirect("create table qoprops (name varchar(30), props text, blobno integer)");
    admin->ExecuteDirect("create table bench_rows (n integer, label varchar(40))");

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / schema;
    std::filesystem::create_directories(dir);
    std::ofstream((dir / "qoapps.xml").string(), std::ios::binary)
        << "<connections><bench><dbuser>" << p.user << "\\" << p.database << "\\" << schema
        << "</dbuser><db>postgre</db><version></version><dbcon>" << p.host << ":" << p.port
        << "</dbcon><driver>dbx</driver><pwd>" << Scramble(p.password) << "</pwd></bench></connections>";
    const int kStatements = 5000;
    {
        std::ofstream script((dir / "bench.sql").string(), std::ios::binary);
        for (int i = 0; i < kStatements; ++i)
            script << "<<\r\ninsert into bench_rows (n, label)\r\nvalues (" << i << ", 'row " << i
                   << "')\r\n>>\r\n";
    }

    const int devnull = ::open("/dev/null", O_RDWR);
    platform::TConsole quiet(devnull, devnull);
    SetInstallerConsole(&quiet);
    {
        TDBManager dbm(dir.string());
        dbm.gf->exepath = dir.string();
        dbm.ConnectToDatabase("bench");
        DBManager = &dbm;
        for (auto _ : state) {
            TInstallDbScripts runner;
            runner.ExecuteSQLFile((dir / "bench.sql").string());
            if (runner.StatementsFailed != 0) state.SkipWithError("statements failed");
        }
        state.SetItemsProcessed(state.iterations() * kStatements);
        DBManager = nullptr;
    }
    SetInstallerConsole(nullptr);
    ::close(devnull);
    admin->ExecuteDirect("drop schema " + schema + " cascade");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ScriptRunnerPg5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
