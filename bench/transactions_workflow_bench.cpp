// The workflow runtime's save step on the PostgreSQL and MariaDB test servers: a new record whose first
// level is a role of 10, 100 or 500 users narrowed by the record's branch (every user holds it), so that
// each save looks up the role's users, checks each of them against the branch and writes one task per user.
// The counters give the statements of one save ("stmts", growing linearly with the users, "stmts_per_user"
// flat) and the real time per user ("per_user", which should stay flat). Each save is set beside the bare
// INSERT statements of the same task rows through the raw client library. Every save runs in a transaction
// that is rolled back. Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers
// env)").
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/RawStatements.h"
#include "data/uDBManager.h"
#include "platform/Concat.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "tests/support/DbTestSupport.h"
#include "tests/transactions/WorkflowFixture.h"

namespace {

constexpr int kMaxUsers = 500;

bool IsStatement(const std::string& line) {
    const std::string l = platform::LowerCase(platform::TrimLeft(line));
    for (const char* w : {"select ", "insert ", "update ", "delete "})
        if (platform::StartsStr(w, l)) return true;
    return false;
}

std::string Props() {
    return "<root maxlevel=\"2\">"
           "<Level1 role=\"R\"><actions approve=\"y\" "
           "reject=\"y\"/><identification>branch</identification></Level1>"
           "<Level2 role=\"S\"><actions approve=\"y\" reject=\"y\"/></Level2></root>";
}

struct Bench {
    std::string kind;
    std::unique_ptr<wftest::WorkflowFixture> f;
    db::ConnectParams raw;
    std::string error;
    double record = 0;
    int users = 0, statements = 0;

    explicit Bench(const std::string& k) : kind(k) {
        const auto s = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!s) {
            error = "no test server settings";
            return;
        }
        raw = testsupport::AdminParams(*s, kind);
        f = std::make_unique<wftest::WorkflowFixture>(*s, kind, false);
        raw.database = kind == "postgre" ? raw.database : f->db.name();
        f->AddUser("eve", {});
        f->StoreWorkflow("WKB", "Bench", Props());
        f->Attach("WKB", "inv");
        record = f->NewRecord("B1");
        f->session.dbm->gf->DoDebug->Msg = nullptr;
    }
    // The role R held by `n` users, all of branch B1.
    void Users(int n) {
        for (; users < n; ++users) {
            const std::string name = platform::Concat("u", std::to_string(1000 + users));
            f->AddUser(name, {{"R", {}, {}}}, "B1");
        }
    }
    // One save in a transaction that is rolled back; answers its error text.
    std::string Save(TWorkflowRuntime& wf) {
        TDBManager& dbm = *f->session.dbm;
        dbm.StartTransaction("app1");
        std::string failure;
        try {
            if (!wf.UpdatePrimaryTable("inv", "inv", platform::FloatToStr(record)))
                failure = "the save was not placed";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        dbm.RollBack("app1");
        return failure;
    }
    // The statements of one save, counted from the session's trace; untimed.
    std::string Count(TWorkflowRuntime& wf) {
        statements = 0;
        TGeneralFunctions& g = *f->session.dbm->gf;
        g.DoDebug->Msg = [this](const std::string& line) {
            if (IsStatement(line)) ++statements;
        };
        const std::string failure = Save(wf);
        g.DoDebug->Msg = nullptr;
        return failure;
    }
};

Bench& B(const std::string& kind) {
    static std::map<std::string, std::unique_ptr<Bench>> benches;
    auto& b = benches[kind];
    if (!b) b = std::make_unique<Bench>(kind);
    return *b;
}

void BM_WorkflowSave(benchmark::State& state, const std::string& kind) {
    Bench& b = B(kind);
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const int n = static_cast<int>(state.range(0));
    b.Users(n);
    auto wf = b.f->Runtime("eve");
    std::string failure = b.Count(*wf);
    for (auto _ : state) {
        const std::string f = b.Save(*wf);
        if (!f.empty()) failure = f;
    }
    if (!failure.empty()) return state.SkipWithError(failure.c_str());
    state.counters["stmts"] = b.statements;
    state.counters["stmts_per_user"] = static_cast<double>(b.statements) / n;
    state.counters["per_user"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(n);
}

// The task rows of one save as plain INSERT statements, one round trip each.
template <typename Run>
void InsertTasks(benchmark::State& state, Run& run) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        run("begin");
        state.ResumeTiming();
        for (int u = 0; u < n; ++u)
            run("insert into Qotasks(Fromwhom, Towhom, sname, recordid, status, upddatetime, message, "
                "app_level, "
                "dueact, branch) values ('eve', 'u" +
                std::to_string(1000 + u) +
                "', 'inv', '100', 1, '01/01/2026 10:00:00', 'Invoice : Your Action is "
                "Required', 0, 4, 'B1')");
        state.PauseTiming();
        run("rollback");
        state.ResumeTiming();
    }
    state.counters["per_user"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(n);
}

void BM_RawTaskInsert(benchmark::State& state, const std::string& kind) {
    Bench& b = B(kind);
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const std::string failure =
        benchraw::WithRawStatements(kind, b.raw, b.f->db.name(), [&](auto& run) { InsertTasks(state, run); });
    if (!failure.empty()) state.SkipWithError(failure.c_str());
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {10, 100, kMaxUsers}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
}

BENCHMARK_CAPTURE(BM_WorkflowSave, pg, std::string("postgre"))->Apply(Sizes);
BENCHMARK_CAPTURE(BM_RawTaskInsert, pg, std::string("postgre"))->Apply(Sizes);
BENCHMARK_CAPTURE(BM_WorkflowSave, mariadb, std::string("mariadb"))->Apply(Sizes);
BENCHMARK_CAPTURE(BM_RawTaskInsert, mariadb, std::string("mariadb"))->Apply(Sizes);

}  // namespace

// Each save against the bare INSERTs of its task rows.
QO_BENCH_RATIOS({"BM_WorkflowSave/pg/10", "BM_RawTaskInsert/pg/10"},
                {"BM_WorkflowSave/pg/100", "BM_RawTaskInsert/pg/100"},
                {"BM_WorkflowSave/pg/500", "BM_RawTaskInsert/pg/500"},
                {"BM_WorkflowSave/mariadb/10", "BM_RawTaskInsert/mariadb/10"},
                {"BM_WorkflowSave/mariadb/100", "BM_RawTaskInsert/mariadb/100"},
                {"BM_WorkflowSave/mariadb/500", "BM_RawTaskInsert/mariadb/500"})
