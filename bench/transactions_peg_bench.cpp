// The process engine's writers of one save on the PostgreSQL test server: the make task created and
// closed ("made": status row, task parameters, the form's status table, the timeline row) and three tasks
// after it, beside the bare INSERTs and UPDATEs of those rows sent one by one through libpq (target:
// within 3x). Each run reports the statements the engine sent per created task (StatementsPerTask).
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/RawStatements.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FormTables.h"
#include "transactions/uQoPEG.h"

namespace {

// The state both benchmarks share. saves is never reset, so each engine save in the process gets a
// document number of its own.
struct Bench {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    testsupport::ServerSettings server;
    std::string error, key;
    int64_t statements = 0;
    int saves = 0;

    // Stops early with error set when there are no server settings; the pointers are then null, so
    // each benchmark tests error before it does anything else.
    Bench() {
        const auto s = testsupport::ServerFromEnv("pg");
        if (!s) {
            error = "no test server settings";
            return;
        }
        // Kept for BM_RawPegSave, which opens its own connection to the same server.
        server = *s;
        db = std::make_unique<dbmtest::TestDb>(*s, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", s->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.username = "alice";
        g.connectionname = "app1";
        // Every statement the engine sends reaches the trace as its text.
        g.DoDebug->Msg = [this](const std::string& line) {
            // Seven characters are enough for the longest word looked for. The match is at the
            // very start of the line, so trace lines that begin otherwise, deletes among them, are
            // not counted.
            const std::string head = platform::LowerCase(line.substr(0, 7));
            if (head.rfind("select", 0) == 0 || head.rfind("insert", 0) == 0 ||
                head.rfind("update", 0) == 0 || head.rfind(" with", 0) == 0)
                ++statements;
        };
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        def = std::make_unique<TStructDef>(
            *provider, "sinv", "", "",
            platform::TXMLDocument::FromXML(platform::ReadFileBytes(testsupport::FormFixture("sinv.xml"))));
        auto& a = db->admin();
        // Names ptl_p1 as the process table of P1. The table is created next under that name, and
        // the bare statements write their timeline row to it too.
        a.ExecuteDirect(
            "insert into qopdef_peg_processmaster (caption, powner, pownerflg, processtable) values ('P1', "
            "'o', "
            "'0', 'ptl_p1')");
        a.ExecuteDirect(
            "create table ptl_p1 (EventDateTime varchar(17), TaskId varchar(30), Transid varchar(5), "
            "ProcessName "
            "varchar(30), TaskName varchar(30), KeyValue varchar(100), TaskStatus varchar(20), TaskType "
            "varchar(10), UserName varchar(50), NextTask varchar(30), displayicon varchar(100), displaytitle "
            "varchar(500), RecordId numeric(16), KeyField varchar(50), IndexNo numeric(3), TimelineTitle "
            "varchar(500))");
        const char* const tasks[] = {"Make", "C1", "C2", "C3"};
        // Gives Make the index 1 and type make, and C1, C2 and C3 the index 2 and type check, so
        // the three checks form one level after Make.
        for (int i = 0; i < 4; ++i) {
            const bool make = i == 0;
            a.ExecuteDirect(
                "insert into qoprocessdefv2 (qoprocessdefv2id, processname, taskname, tasktype, indexno, "
                "transid, active, keyfield, assigntoflg, displaytitle, displaycontent, taskparams) values (" +
                std::to_string(i + 1) + ", 'P1', '" + tasks[i] + "', '" + (make ? "make" : "check") + "', " +
                (make ? "1" : "2") +
                ", 'sinv', 'T', 'docno', '7', 'Invoice :docno', 'Amount :amount', 'sinv.xdocno')");
        }
    }

    // One save: the make task made and closed, then the three tasks of the next level.
    void Save() {
        // Set before any engine call, because the field callback below reads it. The first save
        // has the key INV/1 and the record id 1001.
        key = "INV/" + std::to_string(++saves);
        TQoPEG peg(def.get());
        peg.TransType = "sinv";
        peg.LastSavedRecordId = 1000 + saves;
        // Answers the two fields the task texts refer to, :docno in the title and :amount in the
        // content; other names get an empty string.
        peg.GetFieldValue = [this](const std::string& name, int) {
            return name == "docno" ? key : name == "amount" ? std::string("12.5") : std::string();
        };
        // The cursor is taken to stand on the Make row when it arrives: the next three calls use
        // the current row without a check.
        auto rows = peg.GetQoProcessDef("sinv", "P1");
        // The task id answered here ties the status and process rows to this task, so this call
        // has to come first.
        const std::string made = peg.AddRecToQoActiveTasks(rows.get(), "0", "");
        peg.AddRecToQoActiveTaskStatus(rows.get(), made, "made");
        peg.AddRecToQoProcess(rows.get(), made, "made");
        // Starts with next() to step past Make, then adds one task per remaining row. The
        // arguments 1 and Make are the index and name of the make task, where Make itself was
        // given 0 and an empty name.
        for (rows->next(); !rows->eof(); rows->next()) peg.AddRecToQoActiveTasks(rows.get(), "1", "Make");
    }
};

// Built at the first call, which the benchmarks make before their loops, so creating the database
// and its rows is not timed.
Bench& Shared() {
    static Bench b;
    return b;
}

void BM_PegSave(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    // The counter lives in the shared object and also runs during set-up, and the library may call
    // this function several times; without the reset, earlier statements would inflate the figure.
    b.statements = 0;
    int64_t saves = 0;
    for (auto _ : state) {
        b.Save();
        ++saves;
    }
    // Each save adds four tasks, so 10 saves that sent 400 statements would give 400 / 40 = 10.
    state.counters["StatementsPerTask"] = static_cast<double>(b.statements) / static_cast<double>(saves * 4);
}
// Measured in wall time, since the time spent waiting for the server does not show up as CPU time
// of this process.
BENCHMARK(BM_PegSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows of one save as bare statements: four task rows with their display-content updates, the status
// row, the parameter row, the status-table row and the timeline row.
void BM_RawPegSave(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    int n = 0;
    // The timed loop runs inside the callback, so what the helper does before calling it is not
    // measured. It answers an error text, which is empty on success.
    const std::string failure = benchraw::WithRawStatements(
        "postgre", testsupport::PgParams(b.server), b.db->name(), [&](const auto& run) {
            // Created ahead of the loop and so untimed; a repeated call of the benchmark may find
            // the table already there.
            run("create table if not exists qopeg_raw (EventDateTime varchar(30), Transid varchar(5), "
                "ProcessName "
                "varchar(200), KeyValue varchar(500), Recordid numeric(16), Status numeric(1), StatusText "
                "varchar(4000), WithDrawn varchar(1))");
            for (auto _ : state) {
                // The quotes are part of the string, as it is pasted straight into the SQL. The
                // prefix RAW keeps these rows apart from the engine's INV keys.
                const std::string k = "'RAW/" + std::to_string(++n) + "'";
                for (int t = 0; t < 4; ++t) {
                    // Four ids per round that do not overlap within a run: round 3 uses 30 to 33,
                    // round 4 uses 40 to 43. The update below finds its row by this id.
                    const std::string id = platform::Concat("'", std::to_string(n * 10 + t), "'");
                    run("insert into qoactivetasks (eventdatetime, taskid, processname, taskname, tasktype, "
                        "indexno, "
                        "subindexno, transid, keyfield, keyvalue, touser, grouped, displaytitle, fromuser, "
                        "priorindex, "
                        "initiator) values ('20240305090000250', " +
                        id + ", 'P1', 'C', 'check', 2, 1, 'sinv', 'docno', " + k +
                        ", 'alice', 'T', 'Invoice x', 'alice', 1, 'alice')");
                    run("update qoactivetasks set displaycontent = 'Amount 12.5' where taskid = " + id);
                }
                run("insert into qoactivetaskstatus (eventdatetime, taskid, transid, keyfield, keyvalue, "
                    "recordid, "
                    "taskstatus, username, processname, taskname, tasktype, indexno, subindexno, priorindex) "
                    "values "
                    "('20240305090000250', '1', 'sinv', 'docno', " +
                    k + ", 1, 'made', 'alice', 'P1', 'Make', 'make', 1, 1, 0)");
                run("insert into qopeg_raw (EventDateTime, Transid, ProcessName, KeyValue, Recordid, Status, "
                    "StatusText) values ('20240305090000250', 'sinv', 'P1', " +
                    k + ", 1, 0, 'P1 process is in progress.')");
                run("insert into qoactivetaskparams (eventdatetime, taskid, transid, keyfield, keyvalue, "
                    "recordid, "
                    "taskstatus, username, processname, taskname, tasktype, indexno, subindexno, priorindex, "
                    "taskparams) values ('20240305090000250', '1', 'sinv', 'docno', " +
                    k + ", 1, 'made', 'alice', 'P1', 'Make', 'make', 1, 1, 0, 'static.qo__doi=x')");
                // Relies on the table made in the constructor of Bench, so Shared() must have run
                // before this statement.
                run("insert into ptl_p1 (EventDateTime, TaskId, Transid, ProcessName, TaskName, KeyValue, "
                    "TaskStatus, "
                    "TaskType, UserName, RecordId, KeyField, IndexNo) values ('20240305090000250', '1', "
                    "'sinv', "
                    "'P1', 'Make', " +
                    k + ", 'made', 'make', 'alice', 1, 'docno', 1)");
            }
        });
    // Reported only after the helper has returned, since the error text is its result.
    if (!failure.empty()) state.SkipWithError(failure.c_str());
}
BENCHMARK(BM_RawPegSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The names are plain strings that the compiler does not check against the functions, so renaming
// a benchmark means changing it here as well.
QO_BENCH_RATIOS({"BM_PegSave", "BM_RawPegSave"})
