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

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The scrambled password form the registry holds: count, codes shifted by the key, key, tail.
std::string Scramble(const std::string& clear, const std::string& key = "73195") {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(clear.size()));
    std::string out = buf;
    std::string k = key;
    if (k.size() < clear.size()) k.append(clear.size() - k.size(), '0');
    for (size_t j = 0; j < clear.size(); ++j) {
        std::snprintf(
            buf, sizeof buf, "%04d",
            static_cast<int>(static_cast<unsigned char>(clear[j]) + static_cast<unsigned char>(k[j])));
        out += buf;
    }
    return out + key + "0000";
}

void BM_ScriptRunnerPg5000(benchmark::State& state) {
    db::ConnectParams p;
    p.kind = "postgre";
    p.host = Env("QO_TEST_PG_HOST");
    if (p.host.empty()) return state.SkipWithError("PostgreSQL test server not running");
    p.port = std::atoi(Env("QO_TEST_PG_PORT").c_str());
    p.user = Env("QO_TEST_PG_USER");
    p.password = Env("QO_TEST_PG_PASSWORD");
    p.database = Env("QO_TEST_PG_DB");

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
