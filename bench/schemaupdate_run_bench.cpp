// The schema updater's definition steps and its ensure form. The relation rebuild and the stored-definition
// upgrade run over 30 and 300 stored forms (the fitted complexity shows the cost per form: linear in N).
// The ensure form makes the whole platform-table catalogue in an empty schema, beside the same catalogue
// rendered as a script and run by the server's own client (psql, mariadb); the ratio is printed. Needs the
// test servers (scripts/test-servers start; eval "$(scripts/test-servers env)"); a server that is not
// running is skipped. The whole update from an empty schema is set beside the same script run by the
// client, with the statements it issues and those of a rerun (0). On each side the connection is part of
// the time (the client starts and connects; ours connects) and the schema is made and dropped untimed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/UpdateBenchProject.h"
#include "models/FormCodes.h"
#include "platform/Xml.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/CatalogEnsure.h"
#include "schemaupdate/uStructUpgrade.h"
#include "schemaupdate/uUpdateDependencies.h"
#include "schemaupdate/uUpdateMgr.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

using platform::TXMLDocument;
using platform::TXMLNode;

// A project on a PostgreSQL baseline schema holding `forms` forms of eight fields each: expressions on
// earlier fields, SQL with parameters, a fill-from field and a fill grid.
struct FormsDb : UpdateBenchProject {
    explicit FormsDb(int forms) {
        if (!provider) return;
        for (int n = 0; n < forms; ++n) {
            const std::string name = "f" + std::to_string(n);
            TXMLDocument d =
                TXMLDocument::FromXML("<root name=\"" + name + "\" caption=\"Form " + name + "\"></root>");
            TXMLNode root = d.DocumentElement();
            for (int i = 0; i < 8; ++i) {
                TXMLNode f = root.AddChild("v" + std::to_string(i));
                f.SetAttribute("cat", "field");
                f.AddChild(formcode::kFieldDataType).SetText(i % 2 ? "Numeric" : "Character");
                f.AddChild("old").SetText("1");
                if (i > 0)
                    f.AddChild(formcode::kFieldExpression).SetText("v" + std::to_string(i - 1) + " + 1");
                TXMLNode details = f.AddChild(formcode::kFieldDetails);
                if (i > 1)
                    details.AddChild(formcode::kDetailsSourceQuery)
                        .SetText("select x from t where a = :v0 and b = :v" + std::to_string(i - 1));
                if (i == 7) details.AddChild(formcode::kDetailsLinkField).SetText("v2");
            }
            TXMLNode g = root.AddChild("g1");
            g.SetAttribute("cat", "fillgrid");
            g.AddChild(formcode::kFillGridSQL).SetText("select * from t where x = :v1 and y = :v2");
            provider->SetStructure("tstructs", name, "Form " + name, d, false);
        }
    }
};

void BM_RelationRebuild(benchmark::State& state) {
    FormsDb f(static_cast<int>(state.range(0)));
    if (!f.provider) return state.SkipWithError("test server not running");
    for (auto _ : state) {
        TUDependencies rebuild;
        rebuild.Qoprovider = f.provider.get();
        rebuild.UpdateDependencies();
    }
    state.SetComplexityN(state.range(0));
}

// Every definition read, upgraded and compared; a first upgrade before the timing stores each form once
// (each has an obsolete code), so that every timed walk does the same work.
void BM_DefinitionUpgrade(benchmark::State& state) {
    FormsDb f(static_cast<int>(state.range(0)));
    if (!f.provider) return state.SkipWithError("test server not running");
    TStructUpgrade first;
    first.qop = f.provider.get();
    first.Execute();
    for (auto _ : state) {
        TStructUpgrade upgrade;
        upgrade.qop = f.provider.get();
        upgrade.Execute();
    }
    state.SetComplexityN(state.range(0));
}

std::unique_ptr<db::IDbConnection> Admin(benchmark::State& state, const std::string& kind,
                                         testsupport::ServerSettings& server) {
    const auto s = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
    if (!s) {
        state.SkipWithError("test server not running");
        return nullptr;
    }
    server = *s;
    auto admin = db::CreateConnection("dbx", kind);
    admin->Connect(testsupport::AdminParams(*s, kind));
    return admin;
}

void Use(db::IDbConnection& connection, const std::string& kind, const std::string& name) {
    connection.ExecuteDirect((kind == "postgre" ? "set search_path to " : "use ") + name);
}

void Leave(db::IDbConnection& admin, const std::string& kind, const std::string& name) {
    admin.ExecuteDirect(kind == "postgre" ? "drop schema " + name + " cascade" : "drop database " + name);
}

// The ensure form of every catalogue object in an empty schema: a connection made to it, the server's
// catalogue read, the plan made, and its statements sent one by one. As on the client's side, the schema
// is made and dropped untimed and the connection is part of the time.
void BM_EnsureCatalogue(benchmark::State& state, const std::string& kind) {
    testsupport::ServerSettings server;
    auto admin = Admin(state, kind, server);
    if (!admin) return;
    const auto& catalogue = schemacatalog::PlatformTables();
    const auto all = [](const schemacatalog::BaselineMaker&) { return true; };
    for (auto _ : state) {
        const std::string name = testsupport::UniqueName("qobench");
        state.PauseTiming();
        admin->ExecuteDirect((kind == "postgre" ? "create schema " : "create database ") + name);
        state.ResumeTiming();
        {
            auto connection = db::CreateConnection("dbx", kind);
            connection->Connect(testsupport::AdminParams(server, kind));
            Use(*connection, kind, name);
            const auto live = schemaensure::ReadLiveSchema(*connection);
            for (const std::string& sql : schemaensure::EnsurePlan(
                     kind, catalogue, all, live, [](const schemacatalog::BaselineSeedRow&) { return false; }))
                connection->ExecuteDirect(sql);
        }
        state.PauseTiming();
        Leave(*admin, kind, name);
        state.ResumeTiming();
    }
}

// The catalogue's script run by the server's own client: its start, its connection and the script, in a
// schema made and dropped untimed.
void BM_ScriptByClient(benchmark::State& state, const std::string& kind) {
    testsupport::ServerSettings server;
    auto admin = Admin(state, kind, server);
    if (!admin) return;
    const std::string file = "/tmp/qobench_catalogue_" + std::to_string(::getpid()) + ".sql";
    std::ofstream(file) << schemacatalog::BaselineScript(kind);
    const bool pg = kind == "postgre";
    // The password travels in the client's environment variable, never on the command line.
    setenv(pg ? "PGPASSWORD" : "MYSQL_PWD", server.password.c_str(), 1);
    for (auto _ : state) {
        const std::string name = testsupport::UniqueName("qobench");
        state.PauseTiming();
        admin->ExecuteDirect((pg ? "create schema " : "create database ") + name);
        state.ResumeTiming();
        const std::string command = pg ? "PGOPTIONS='-c search_path=" + name +
                                             "' psql -q -X -v ON_ERROR_STOP=1 -h " + server.host + " -p " +
                                             std::to_string(server.port) + " -U " + server.user + " -d " +
                                             server.database + " -f " + file + " > /dev/null"
                                       : "mariadb -h " + server.host + " -P " + std::to_string(server.port) +
                                             " -u " + server.user + " " + name + " < " + file;
        if (std::system(command.c_str()) != 0) state.SkipWithError("the client failed");
        state.PauseTiming();
        Leave(*admin, kind, name);
        state.ResumeTiming();
    }
    std::remove(file.c_str());
}

// The whole update from an empty schema to the program's version through a project session, its
// connection included (as the client's is on the script's side; the schema made and dropped untimed); the
// statements it issues ("Firing SQL" lines of the trace and the ensures' statements) and those of a rerun,
// which must be none, are counted.
void BM_UpdateFromEmpty(benchmark::State& state, const std::string& kind) {
    const auto server = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
    if (!server) {
        state.SkipWithError("no test server");
        return;
    }
    double statements = 0, rerun = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            dbmtest::TestDb db(*server, kind, testsupport::BaselineTables::None());
            dbmtest::Session session(db, kind, server->password, false);
            state.ResumeTiming();
            session.dbm->ConnectToDatabase("app1");
            TGeneralFunctions& gf = *session.dbm->gf;
            gf.StartPath = session.dir / "start" + "/";
            gf.userroles = "default";
            gf.connectionname = "app1";
            gf.exeverno = "10.2.0.0";
            int fired = 0;
            gf.DoDebug->Msg = [&](const std::string& line) { fired += line.rfind("Firing SQL", 0) == 0; };
            TQoProvider provider(session.dbm.get());
            {
                TupdateMgr mgr(&provider);
                mgr.execUpdate();
            }
            state.PauseTiming();
            statements = fired;
            fired = 0;
            gf.appverno = "";
            {
                TupdateMgr mgr(&provider);
                mgr.execUpdate();
            }
            rerun = fired;
        }  // the session closed and the schema dropped, untimed as on the script's side
        state.ResumeTiming();
    }
    state.counters["statements"] = statements;
    state.counters["rerun_statements"] = rerun;
}

BENCHMARK(BM_RelationRebuild)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_DefinitionUpgrade)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_EnsureCatalogue, pg, std::string("postgre"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptByClient, pg, std::string("postgre"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EnsureCatalogue, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptByClient, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UpdateFromEmpty, pg, std::string("postgre"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UpdateFromEmpty, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_RelationRebuild/300", "BM_RelationRebuild/30"},
                {"BM_DefinitionUpgrade/300", "BM_DefinitionUpgrade/30"},
                {"BM_EnsureCatalogue/pg", "BM_ScriptByClient/pg"},
                {"BM_EnsureCatalogue/mariadb", "BM_ScriptByClient/mariadb"},
                {"BM_UpdateFromEmpty/pg", "BM_ScriptByClient/pg"},
                {"BM_UpdateFromEmpty/mariadb", "BM_ScriptByClient/mariadb"})
