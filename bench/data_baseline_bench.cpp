// Making and dropping a baseline schema (PostgreSQL) or database (MariaDB) with the first N tables of the
// inventory, next to the same statements sent by hand over the raw driver connection; the fitted
// complexity shows the cost per table (linear in N). Needs the test servers (scripts/test-servers start;
// eval "$(scripts/test-servers env)"); a server that is not running is skipped.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/BaselineSchema.h"
#include "tests/support/DbTestSupport.h"

namespace {

using testsupport::Baseline;
using testsupport::BaselineTables;

BaselineTables FirstTables(int64_t n) {
    std::vector<std::string> names;
    for (const auto& t : Baseline().tables) {
        if (static_cast<int64_t>(names.size()) == n) break;
        names.push_back(t.name);
    }
    return BaselineTables::Only(names);
}

std::unique_ptr<db::IDbConnection> Admin(benchmark::State& state, const std::string& kind) {
    const auto server = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
    if (!server) {
        state.SkipWithError("test server not running");
        return nullptr;
    }
    auto admin = db::CreateConnection("dbx", kind);
    admin->Connect(testsupport::AdminParams(*server, kind));
    return admin;
}

void BM_BaselineCreateDrop(benchmark::State& state, const std::string& kind) {
    auto admin = Admin(state, kind);
    if (!admin) return;
    const BaselineTables tables = FirstTables(state.range(0));
    for (auto _ : state) {
        const std::string name = testsupport::UniqueName("qobench");
        testsupport::CreateBaselineSchema(*admin, name, tables);
        testsupport::DropBaselineSchema(*admin, name);
    }
    state.SetComplexityN(state.range(0));
}

// The raw form: the rendered statements one by one on the driver connection, no transaction.
void BM_RawCreateDrop(benchmark::State& state, const std::string& kind) {
    auto admin = Admin(state, kind);
    if (!admin) return;
    const bool pg = kind == "postgre";
    for (auto _ : state) {
        const std::string name = testsupport::UniqueName("qobench");
        admin->ExecuteDirect((pg ? "create schema " : "create database ") + name);
        for (const std::string& sql : testsupport::BaselineSql(kind, FirstTables(state.range(0)), name))
            admin->ExecuteDirect(sql);
        admin->ExecuteDirect(pg ? "drop schema " + name + " cascade" : "drop database " + name);
    }
    state.SetComplexityN(state.range(0));
}

void Ranges(benchmark::internal::Benchmark* b) {
    const auto all = static_cast<int64_t>(Baseline().tables.size());
    for (int64_t n : {int64_t{1}, int64_t{8}, int64_t{16}, int64_t{32}, all}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK_CAPTURE(BM_BaselineCreateDrop, pg, std::string("postgre"))->Apply(Ranges);
BENCHMARK_CAPTURE(BM_RawCreateDrop, pg, std::string("postgre"))->Apply(Ranges);
BENCHMARK_CAPTURE(BM_BaselineCreateDrop, mariadb, std::string("mariadb"))->Apply(Ranges);
BENCHMARK_CAPTURE(BM_RawCreateDrop, mariadb, std::string("mariadb"))->Apply(Ranges);

}  // namespace
