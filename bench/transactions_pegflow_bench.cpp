// The process start of a save on the PostgreSQL test server: a record store's save of a form whose process
// makes its make task and three first tasks, beside the same save of the form without a process; the
// engine's process start alone beside the bare statements it writes, sent one by one through libpq (target:
// within 3x); and a load that reports the record's process state beside a plain load (printed).
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/RawStatements.h"
#include "data/uDBManager.h"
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
#include "transactions/uStoreData.h"

namespace {

const char* const kTimeline =
    "create table ptl_p (EventDateTime varchar(17), TaskId varchar(30), Transid varchar(5), ProcessName "
    "varchar(30), TaskName varchar(30), KeyValue varchar(100), TaskStatus varchar(20), TaskType varchar(10), "
    "UserName varchar(50), NextTask varchar(30), displayicon varchar(100), displaytitle varchar(500), "
    "RecordId "
    "numeric(16), KeyField varchar(50), IndexNo numeric(3), TimelineTitle varchar(500))";

struct Bench {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> withProcess, plain;
    std::unique_ptr<TStoreData> storeWith, storePlain;
    testsupport::ServerSettings server;
    std::string error;
    int records = 0;
    double loadedWith = 0, loadedPlain = 0;

    Bench() {
        const auto s = testsupport::ServerFromEnv("pg");
        if (!s) {
            error = "no test server settings";
            return;
        }
        server = *s;
        db = std::make_unique<dbmtest::TestDb>(*s, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", s->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.StartPath = (session->dir / "app") + "\\";
        g.AppName = "app1";
        g.username = "alice";
        g.connectionname = "app1";
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        const std::string form = platform::ReadFileBytes(testsupport::FormFixture("sinv.xml"));
        for (const std::string& xml : {platform::ReadFileBytes(testsupport::FormFixture("cust.xml")), form})
            for (const std::string& line : testsupport::MakeFormTables(*provider, xml).log)
                error += line + "; ";
        if (!error.empty()) return;
        g.IsService = true;  // no cache files
        std::string attached = form;
        attached.replace(0, 6, "<root peg=\"true\">");
        withProcess = std::make_unique<TStructDef>(*provider, "sinv", "", "",
                                                   platform::TXMLDocument::FromXML(attached));
        plain =
            std::make_unique<TStructDef>(*provider, "sinv", "", "", platform::TXMLDocument::FromXML(form));
        auto& a = db->admin();
        a.ExecuteDirect("insert into customer (customerid, custname) values (55, 'Acme')");
        a.ExecuteDirect(
            "insert into qopdef_peg_processmaster (caption, powner, pownerflg, processtable) values ('P', "
            "'o', '0', "
            "'ptl_p')");
        a.ExecuteDirect(kTimeline);
        const char* const tasks[] = {"M", "A1", "A2", "A3"};
        for (int i = 0; i < 4; ++i)
            a.ExecuteDirect(
                "insert into qoprocessdefv2 (qoprocessdefv2id, processname, taskname, tasktype, indexno, "
                "transid, "
                "active, keyfield, assigntoflg, groupwithprior) values (" +
                std::to_string(i + 1) + ", 'P', '" + tasks[i] + "', '" + (i ? "approve" : "make") + "', " +
                std::to_string(i + 1) + ", 'sinv', 'T', 'docno', '7', '" + (i < 2 ? "f" : "t") + "')");
        a.ExecuteDirect(
            "create table qopeg_raw (EventDateTime varchar(30), Transid varchar(5), ProcessName "
            "varchar(200), "
            "KeyValue varchar(500), Recordid numeric(16), Status numeric(1), StatusText varchar(4000), "
            "WithDrawn "
            "varchar(1))");
        storeWith = Store(*withProcess);
        storePlain = Store(*plain);
        loadedWith = Save(*storeWith);
        loadedPlain = Save(*storePlain);
    }

    // Removes the rows of the runs but those of the loaded record, so that every run meets tables of one
    // size: the engine's look-ups read them, the bare statements only write.
    void ClearRuns() {
        for (const char* t : {"qoactivetasks", "qoactivetaskstatus", "qoactivetaskparams", "ptl_p",
                              "qopeg_sinv", "qopeg_raw"})
            db->admin().ExecuteDirect(std::string("delete from ") + t + " where keyvalue <> 'INV/1'");
    }

    std::unique_ptr<TStoreData> Store(TStructDef& def) {
        auto sd = std::make_unique<TStoreData>(&def, "sinv");
        sd->SetPrimaryTableName("sinv");
        sd->UserName = "alice";
        sd->Setsiteno(3);
        return sd;
    }

    // A new record saved in one database transaction; answers its id.
    double Save(TStoreData& sd) {
        sd.ClearFieldList();
        sd.NewTrans = true;
        sd.InitRecordIds();
        sd.SubmitValue("docno", 1, "INV/" + std::to_string(++records), "", 0, 0, 0);
        sd.SubmitValue("docdate", 1, "05/03/2024", "", 0, 0, 0);
        sd.SubmitValue("amount", 1, "12.5", "", 0, 0, 0);
        sd.SubmitValue("customer", 1, "Acme", "", 55, 0, 0);
        sd.SubmitValue("item", 1, "item1", "", 0, 0, 0);
        sd.SubmitValue("qty", 1, "3", "", 0, 0, 0);
        sd.SubmitValue("price", 1, "1.25", "", 0, 0, 0);
        sd.SubmitValue("sinvdetrow", 1, "", "", 0, 0, 0);
        TDBManager& dbm = *session->dbm;
        dbm.StartTransaction("app1");
        sd.StoreTrans();
        dbm.Commit("app1");
        const double id = sd.PrimaryTableId;
        sd.EndSave();
        sd.SetRecid(id);
        return id;
    }
};

Bench& Shared() {
    static Bench b;
    return b;
}

#define QO_BENCH_READY(b)                     \
    Bench& b = Shared();                      \
    if (!b.error.empty()) {                   \
        state.SkipWithError(b.error.c_str()); \
        return;                               \
    }

// Saves of new records through one store, the run-time rows cleared between them.
void RunSaves(benchmark::State& state, std::unique_ptr<TStoreData> Bench::*store) {
    QO_BENCH_READY(b)
    for (auto _ : state) {
        b.Save(*(b.*store));
        state.PauseTiming();
        b.ClearRuns();
        state.ResumeTiming();
    }
}

void BM_SaveWithProcess(benchmark::State& state) {
    RunSaves(state, &Bench::storeWith);
}
BENCHMARK(BM_SaveWithProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveWithoutProcess(benchmark::State& state) {
    RunSaves(state, &Bench::storePlain);
}
BENCHMARK(BM_SaveWithoutProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's process start alone: the make task made and closed, its three first tasks. The statements
// are counted through the trace in one start before the timed ones, which run without a trace (as a save
// does unless its session traces: a trace makes the datasets write every bound value out). With
// QO_BENCH_STATEMENTS set the timed starts trace too, and each statement's count and the time until the
// next trace line are printed.
void BM_ProcessStart(benchmark::State& state) {
    QO_BENCH_READY(b)
    TQoPEG peg(b.withProcess.get());
    peg.TransType = "sinv";
    std::string key;
    peg.GetFieldValue = [&key](const std::string& name, int) {
        return name == "docno" ? key : std::string();
    };
    // Every statement the engine sends reaches the trace as its text.
    int64_t statements = 0;
    std::map<std::string, int64_t> heads;
    TGeneralFunctions& g = *b.session->dbm->gf;
    const bool detail = std::getenv("QO_BENCH_STATEMENTS") != nullptr;
    std::map<std::string, double> spent;
    auto lastAt = std::chrono::steady_clock::now();
    const auto counter = [&](const std::string& traced) {
        const std::string head = platform::LowerCase(platform::TrimLeft(traced).substr(0, 6));
        // A statement reaches the trace once it has run: the time since the trace line before is its.
        const auto now = std::chrono::steady_clock::now();
        if (head == "select" || head == "insert" || head == "update" || head == "with f") {
            ++statements;
            if (detail) {
                const std::string text = platform::TrimLeft(traced).substr(0, 70);
                ++heads[text];
                spent[text] += std::chrono::duration<double, std::milli>(now - lastAt).count();
            }
        }
        lastAt = now;
    };
    int n = 0;
    const auto start = [&] {
        key = "START/" + std::to_string(++n);
        peg.LastSavedRecordId = 5000 + n;
        peg.CheckQoProcessDef();
    };
    g.DoDebug->Msg = counter;
    start();
    const int64_t perStart = statements;
    b.ClearRuns();
    if (!detail) g.DoDebug->Msg = nullptr;
    statements = 0;
    heads.clear();
    spent.clear();
    const int counted = n;
    for (auto _ : state) {
        start();
        state.PauseTiming();
        b.ClearRuns();
        state.ResumeTiming();
    }
    g.DoDebug->Msg = nullptr;
    state.counters["Statements"] = static_cast<double>(perStart);
    const int timed = n - counted;
    for (const auto& [h, c] : heads)
        std::fprintf(stderr, "%6.1f %8.3f ms  %s\n", static_cast<double>(c) / timed, spent[h] / timed,
                     h.c_str());
}
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows of one process start as bare statements: four task rows with their display-content updates, the
// status row, the status-table row, the parameter row and the timeline row.
void BM_RawProcessStart(benchmark::State& state) {
    QO_BENCH_READY(b)
    int n = 0;
    const std::string failure = benchraw::WithRawStatements(
        "postgre", testsupport::PgParams(b.server), b.db->name(), [&](const auto& run) {
            for (auto _ : state) {
                const std::string k = "'RAW/" + std::to_string(++n) + "'";
                for (int t = 0; t < 4; ++t) {
                    const std::string id = platform::Concat("'", std::to_string(n * 10 + t), "'");
                    run("insert into qoactivetasks (eventdatetime, taskid, processname, taskname, tasktype, "
                        "indexno, "
                        "subindexno, transid, keyfield, keyvalue, touser, grouped, groupwithpriorindex, "
                        "fromuser, "
                        "priorindex, priortaskname, priorusername, initiator) values ('20240305090000250', " +
                        id + ", 'P', 'A', 'approve', 2, 1, 'sinv', 'docno', " + k +
                        ", 'alice', 'T', '2', 'alice', 1, 'M', 'alice', 'alice')");
                    run("update qoactivetasks set displaycontent = 'INV/1,05/03/2024,12.5' where taskid = " +
                        id);
                }
                run("insert into qoactivetaskstatus (eventdatetime, taskid, transid, keyfield, keyvalue, "
                    "recordid, "
                    "taskstatus, username, processname, taskname, tasktype, indexno, subindexno, priorindex) "
                    "values "
                    "('20240305090000250', '1', 'sinv', 'docno', " +
                    k + ", 1, 'made', 'alice', 'P', 'M', 'make', 1, 1, 0)");
                run("insert into qopeg_raw (EventDateTime, Transid, ProcessName, KeyValue, Recordid, Status, "
                    "StatusText) values ('20240305090000250', 'sinv', 'P', " +
                    k + ", 1, 0, 'P process is in progress.')");
                run("insert into qoactivetaskparams (eventdatetime, taskid, transid, keyfield, keyvalue, "
                    "recordid, "
                    "taskstatus, username, processname, taskname, tasktype, indexno, subindexno, priorindex, "
                    "taskparams) values ('20240305090000250', '1', 'sinv', 'docno', " +
                    k + ", 1, 'made', 'alice', 'P', 'M', 'make', 1, 1, 0, 'static.qo__doi=x')");
                run("insert into ptl_p (EventDateTime, TaskId, Transid, ProcessName, TaskName, KeyValue, "
                    "TaskStatus, "
                    "TaskType, UserName, RecordId, KeyField, IndexNo) values ('20240305090000250', '1', "
                    "'sinv', 'P', "
                    "'M', " +
                    k + ", 'made', 'make', 'alice', 1, 'docno', 1)");
                state.PauseTiming();
                b.ClearRuns();
                state.ResumeTiming();
            }
        });
    if (!failure.empty()) state.SkipWithError(failure.c_str());
}
BENCHMARK(BM_RawProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// A load that reports the record's process state (open tasks A1 to A3) beside a plain load.
void BM_LoadWithProcessState(benchmark::State& state) {
    QO_BENCH_READY(b)
    for (auto _ : state) {
        b.session->dbm->gf->sQoPegStatus.clear();
        b.storeWith->LoadTrans(b.loadedWith);
    }
    if (b.session->dbm->gf->sQoPegStatus.empty()) state.SkipWithError("no process state was reported");
}
BENCHMARK(BM_LoadWithProcessState)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLoad(benchmark::State& state) {
    QO_BENCH_READY(b)
    for (auto _ : state) b.storePlain->LoadTrans(b.loadedPlain);
}
BENCHMARK(BM_PlainLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_ProcessStart", "BM_RawProcessStart"}, {"BM_SaveWithProcess", "BM_SaveWithoutProcess"},
                {"BM_LoadWithProcessState", "BM_PlainLoad"})
