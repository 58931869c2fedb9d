// The next-task resolution of the task actions on the PostgreSQL and MariaDB test servers: a version-2
// process of 50 definition rows whose approval of A creates the three grouped tasks B1 to B3 and stops at
// the next group. BM_NextTasks runs GetNextTask on one task-action object (its form saved once before);
// BM_RawNextTasks sends the statements that resolution needs one by one through libpq or MariaDB
// Connector/C: the process set, the task's group index, the group's latest index, the task parameters, and
// for each of the three tasks its row and its display content. The created rows are removed between
// rounds (not timed). Target: within 3x. Needs the test servers (scripts/test-servers start;
// eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/RawStatements.h"
#include "platform/Concat.h"
#include "platform/Strings.h"
#include "tests/services/QoPEGNextTasksServerCases.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestServers.h"

namespace {

// Five of the rows are the named tasks M, A and B1 to B3; the loop in Bench adds T6 to T50 to
// reach this number.
constexpr int kRows = 50;

// One server's process, action object and statement counter. The trace callback holds a pointer to
// this object, so it must stay where it was built; the statics in BenchOf see to that.
struct Bench {
    std::string kind, error;
    testsupport::ServerSettings settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<qopegactionstest::Action> x;
    int64_t statements = 0;

    explicit Bench(const std::string& k) : kind(k) {
        const auto s = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!s) {
            error = "no test server settings";
            return;
        }
        settings = *s;
        db = std::make_unique<dbmtest::TestDb>(settings, kind);
        pegtest::ProcessFixture f = qopegnexttest::ScriptProcess(*db, kind, settings.password, "N");
        // With groupwithprior "f" a task opens a new group, and with "t" it joins the group before
        // it. So M is group 1, A is group 2, and B1 to B3 share group 3, the value that the raw
        // inserts write as groupwithpriorindex.
        f.Task("N", "M", "make", 1, {{"groupwithprior", "f"}});
        f.Task("N", "A", "approve", 2, {{"groupwithprior", "f"}});
        f.Task("N", "B1", "approve", 3,
               {{"groupwithprior", "f"}, {"assigntoflg", "7"}, {"displaytitle", "Doc :docno"}});
        f.Task("N", "B2", "approve", 4, {{"groupwithprior", "t"}, {"assigntoflg", "5"}, {"assignto", "bob"}});
        f.Task("N", "B3", "approve", 5, {{"groupwithprior", "t"}, {"assigntoflg", "7"}});
        // T6 opens a new group, which is where the resolution stops after B3. The remaining rows
        // just lengthen the definition set that has to be read.
        for (int i = 6; i <= kRows; ++i)
            f.Task("N", platform::Concat("T", std::to_string(i)), "approve", i,
                   {{"groupwithprior", "f"}, {"assigntoflg", "7"}});
        // The row "na" is the task of A that the benchmark starts from. ClearRuns spares it, so it
        // has to be made just once.
        qopegnexttest::TaskRow(*db, "N", "na", "A", 2, "2");
        qopegnexttest::Closed(*db, "na");
        x = std::make_unique<qopegactionstest::Action>(*db, kind, settings.password);
        x->Request("na", "A", R"({"sinv.amount":"900"})");
        x->a->JsonObject["qoapprove"]["processname"] = "N";
        x->Save();
        // Each statement the object sends reaches the trace with its text.
        x->call.gf().DoDebug->Msg = [this](const std::string& line) {
            // Seven characters are enough to tell the statement kinds apart once leading blanks
            // are gone and case is folded. Trace lines that begin otherwise, such as a delete, are
            // not counted.
            const std::string head = platform::LowerCase(platform::TrimLeft(line).substr(0, 7));
            if (head.rfind("select", 0) == 0 || head.rfind("insert", 0) == 0 || head.rfind("update", 0) == 0)
                ++statements;
        };
    }
    db::ConnectParams Raw() const {
        return kind == "postgre" ? testsupport::PgParams(settings, db->name())
                                 : testsupport::MariaParams(settings, db->name());
    }
    void ClearRuns() const {
        // Removes the tasks a round created, so that each round starts from "na" alone.
        db->admin().ExecuteDirect("delete from qoactivetasks where processname = 'N' and taskid <> 'na'");
    }
};

Bench& BenchOf(const std::string& kind) {
    static Bench pg("postgre"), maria("mariadb");
    return kind == "postgre" ? pg : maria;
}

void BM_NextTasks(benchmark::State& state, const std::string& kind) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    TQoPEGActions& a = *b.x->a;
    // The counter belongs to the shared Bench, and the library may call this function several
    // times with growing iteration counts. Resetting it here, along with a local rounds, keeps
    // set-up and earlier runs out of the average.
    b.statements = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        // The object is reused, so the results of the last round are cleared; otherwise the test
        // for three tasks could pass on old ones.
        a.sPEGNextTasks.clear();
        a.sQoGroupWithPriorIndex.clear();
        a.GetNextTask("A", "N", "sinv");
        ++rounds;
        state.PauseTiming();
        // The list is comma separated, so B1 to B3 give three parts. The check and the clearing
        // both happen while the timer is paused.
        const bool three = platform::SplitString(a.sPEGNextTasks, ",").size() == 3;
        b.ClearRuns();
        state.ResumeTiming();
        if (!three) {
            state.SkipWithError(("not three tasks: " + a.sPEGNextTasks).c_str());
            return;
        }
    }
    // Average per resolution: 1200 statements over 100 rounds would show as 12.
    state.counters["Statements"] = static_cast<double>(b.statements) / static_cast<double>(rounds);
}

void BM_RawNextTasks(benchmark::State& state, const std::string& kind) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    int n = 0;
    // The timed loop runs inside the callback, so whatever WithRawStatements does before calling
    // it stays out of the timing. It answers an error text, empty when all went well.
    const std::string failure =
        benchraw::WithRawStatements(kind, b.Raw(), b.db->name(), [&](const auto& run) {
            for (auto _ : state) {
                // A round sends ten statements: four selects, then an insert and an update for
                // each of three tasks. The values are fixed literals and no result is used to
                // build the next statement, so this is the cost of the round trips alone.
                run("SELECT ppm.powner as processowner, ppm.pownerflg as processownerflg, pdv.* FROM "
                    "QoprocessDefV2 "
                    "pdv JOIN qopdef_peg_processmaster ppm ON pdv.processname = ppm.caption WHERE "
                    "lower(pdv.ProcessName) = 'n' and lower(pdv.active) = 't' ORDER BY IndexNo asc");
                run("select groupwithpriorindex from QoActiveTasks where lower(ProcessName) = 'n' and "
                    "lower(TaskName) = 'a' and lower(Transid) = 'sinv' and lower(KeyValue) = 'inv/00001' "
                    "order by "
                    "eventdatetime desc LIMIT 1");
                run("select indexno from QoActiveTasks where lower(ProcessName) = 'n' and lower(KeyValue) = "
                    "'inv/00001' and groupwithpriorindex = '2' order by eventdatetime desc, indexno desc "
                    "LIMIT 1");
                run("select TaskParams from QoActiveTaskParams where lower(ProcessName) = 'n' and "
                    "lower(KeyValue) = "
                    "'inv/00001' order by eventdatetime desc, indexno desc, taskid desc");
                for (int t = 0; t < 3; ++t) {
                    // Ids run on across the rounds: r1 to r3 in the first, r4 to r6 in the second.
                    // The quotes are part of the string, so the insert and the update below can
                    // both use it as it is.
                    const std::string id = "'r" + std::to_string(++n) + "'";
                    run("insert into QoActiveTasks (EventDateTime, TaskId, ProcessName, TaskName, TaskType, "
                        "IndexNo, "
                        "SubIndexNo, ProcessOwner, assigntoflg, ToUser, Grouped, groupwithpriorindex, "
                        "Transid, "
                        "KeyField, KeyValue, DisplayTitle, FromUser, PriorIndex, PriorTaskName, "
                        "PriorUserName, "
                        "initonbehalf) values ('20240305090000250', " +
                        id + ", 'N', 'B" + std::to_string(t + 1) + "', 'approve', " + std::to_string(t + 3) +
                        ", 1, 'owner1', '7', 'alice', 'T', '3', 'sinv', 'docno', 'INV/00001', 'Doc "
                        "INV/00001', "
                        "'alice', 2, 'A', 'alice', '')");
                    run("update QoActiveTasks set DIsplayContent = 'INV/00001,05/03/2024,900.00' where "
                        "TaskId = " +
                        id);
                }
                state.PauseTiming();
                b.ClearRuns();
                state.ResumeTiming();
            }
        });
    if (!failure.empty()) state.SkipWithError(failure.c_str());
}

// No iteration count is set, so the library picks one and may call the function repeatedly; the
// process is still set up just once, in BenchOf.
BENCHMARK_CAPTURE(BM_NextTasks, pg, std::string("postgre"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RawNextTasks, pg, std::string("postgre"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_NextTasks, mariadb, std::string("mariadb"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RawNextTasks, mariadb, std::string("mariadb"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Each pair sets a benchmark beside its raw counterpart by function name and capture label, so a
// renamed capture has to be renamed here too.
QO_BENCH_RATIOS({"BM_NextTasks/pg", "BM_RawNextTasks/pg"},
                {"BM_NextTasks/mariadb", "BM_RawNextTasks/mariadb"})
