// The scheduled jobs on the PostgreSQL test server: BulkApprove over 100 and 1,000 queued approvals (records
// of a workflow form pending at level 1, each approved by its approver), and BulkEmail over 100 and 1,000
// queued mails (half of them for a record of the customer form, half plain) delivered to an SMTP server on
// 127.0.0.1. Before each run the queues, the records and their tasks and history are put back as they
// were. The per_row counter is the figure to compare across the sizes; after the runs the program prints
// the time per row of each size and the ratio of the larger size's to the smaller's (flat: about 1).
// Every mail opens a connection of its own, so on a busy machine run the sizes interleaved
// (--benchmark_repetitions=3 --benchmark_enable_random_interleaving=true): a run that comes after thousands
// of closed connections is slowed by them, whatever its size.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "actions/uDoCoreAction.h"
#include "bench/BenchRatio.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/FormTables.h"
#include "tests/support/PublishPeers.h"
#include "transactions/uWorkFlow.h"
#include "transactions/uWorkFlowRuntime.h"

namespace {

constexpr int kMaxRows = 1000;

const char* kForm =
    "<root><wfa cat=\"tstruct\"><a1>wfa</a1><a2>Request</a2><a18>False</a18><a25>False</a25><a27>False</a27>"
    "</wfa><dc1 cat=\"dc\"><a1>dc1</a1><a2>H</a2><a3>1</a3><a5>wfa</a5><a6>False</a6><a7>True</a7></dc1>"
    "<docno cat=\"field\" dcno=\"1\"><a1>docno</a1><a2>Doc</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a9>False</a9><a12>True</a12><a15>False</a15></docno></root>";
const char* kCustomer =
    "<root><cust cat=\"tstruct\"><a1>cust</a1><a2>Customers</a2><a18>False</a18><a25>False</a25>"
    "<a27>False</a27></cust><dc1 cat=\"dc\"><a1>dc1</a1><a2>Customer</a2><a3>1</a3><a5>customer</a5>"
    "<a6>False</a6><a7>True</a7></dc1><custname cat=\"field\" dcno=\"1\"><a1>custname</a1><a2>Name</a2>"
    "<a3>Character</a3><a4>40</a4><a5>0</a5><a6>Accept</a6><a7/><a9>False</a9><a12>True</a12><a15>False</a15>"
    "</custname></root>";
const char* kProps =
    "<root maxlevel=\"2\"><Level1 role=\"A\"><actions approve=\"y\" reject=\"y\" review=\"y\" return=\"y\"/>"
    "</Level1><Level2 role=\"B\"><actions approve=\"y\" reject=\"y\" return=\"y\"/></Level2></root>";

// One schema for both jobs: kMaxRows workflow records pending with bob, kMaxRows customers, the queues
// and copies of the tables a run changes.
struct World {
    World() {
        const auto server = testsupport::ServerFromEnv("pg");
        if (!server) {
            error =
                "no PostgreSQL test server (scripts/test-servers start; eval \"$(scripts/test-servers "
                "env)\")";
            return;
        }
        db = std::make_unique<dbmtest::TestDb>(*server, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", server->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.StartPath = session->dir / "app";
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "ann";
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        for (const char* form : {kForm, kCustomer}) testsupport::MakeFormTables(*provider, form);
        platform::TXMLDocument def =
            platform::TXMLDocument::FromXML(platform::StringReplace(kForm, "<a25>False", "<a25>True"));
        provider->SetStructure("tstructs", "wfa", "Request", def, false);
        TWorkflow wf(provider.get());
        wf.SaveWorkflow("WK1", "Request", platform::TXMLDocument::FromXML(kProps), "", "", "", false, "",
                        false);
        wf.createWorkTables("", "wfaworkflow", "wfa");
        Exec("insert into qoattachworkflow (wkid, transid) values ('WK1', 'wfa')");
        Exec(
            "insert into qousers (username, email, actflag) values ('ann', 'ann@example.test', 't'), "
            "('bob', 'bob@example.test', 't')");
        Exec("insert into qouserlevelgroups (username, usergroup) values ('bob', 'A')");
        Exec("insert into wfa (wfaid, docno) select g, 'D' || g from generate_series(1, " +
             std::to_string(kMaxRows) + ") g");
        Exec("insert into customer (customerid, custname) select g, 'C' || g from generate_series(1, " +
             std::to_string(kMaxRows) + ") g");
        for (int rid = 1; rid <= kMaxRows; ++rid) {
            TSorvoEVAL parser(provider.get());
            TWorkflowRuntime rt(provider.get());
            rt.Parser = &parser;
            rt.SetTransid("wfa");
            rt.UpdatePrimaryTable("wfa", "wfa", std::to_string(rid));
        }
        for (const char* t : {"wfa", "qotasks", "wfaworkflow"})
            Exec(std::string("create table snap_") + t + " as select * from " + t);
        sink = std::make_unique<testsupport::SmtpSink>(dir / "mail", testsupport::SmtpSinkOptions{});
        db->StoreAppProps("<root><props><mail><host>127.0.0.1</host><port>" + std::to_string(sink->Port()) +
                              "</port><userid/><password/></mail></props></root>",
                          1);
        g.IsService = true;
    }
    void Exec(const std::string& sql) { db->admin().ExecuteDirect(sql); }
    // The records, tasks and history as they were before any run, and n pending approvals of them.
    void ResetApprovals(int n) {
        for (const char* t : {"wfa", "qotasks", "wfaworkflow"})
            Exec(std::string("delete from ") + t + "; insert into " + t + " select * from snap_" + t);
        Exec(
            "delete from qotranscontrol; delete from qop_bulkapproval; insert into qop_bulkapproval (sname, "
            "recordid, actno, pendingwith, app_level, status) select 'wfa', g, 0, 'bob', 0, 0 from "
            "generate_series(1, " +
            std::to_string(n) + ") g");
        Exec("vacuum analyze qop_bulkapproval, wfa, qotasks, wfaworkflow, qotranscontrol");
    }
    // n pending mails: odd jobs for a customer's record, even ones plain.
    void ResetMails(int n) {
        Exec(
            "delete from qotranscontrol; delete from qop_mailjobs; insert into qop_mailjobs (jobid, transid, "
            "recordid, mailto, subject, body, status) select g, case when g % 2 = 1 then 'cust' end, g, "
            "'to@example.test', 'Job ' || g, 'Hello', 0 from generate_series(1, " +
            std::to_string(n) + ") g");
        Exec("vacuum analyze qop_mailjobs, qotranscontrol");
    }

    std::string error;
    TempFolder dir;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<testsupport::SmtpSink> sink;
};

World& W() {
    static World w;
    return w;
}

void PerRow(benchmark::State& state, int n) {
    state.counters["per_row"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BulkApprove(benchmark::State& state) {
    World& w = W();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        w.ResetApprovals(n);
        TDoCoreAction engine(w.provider.get());
        state.ResumeTiming();
        engine.BulkApprove();
    }
    PerRow(state, n);
}

void BM_BulkEmail(benchmark::State& state) {
    World& w = W();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        w.ResetMails(n);
        TDoCoreAction engine(w.provider.get());
        state.ResumeTiming();
        engine.BulkEmail();
    }
    PerRow(state, n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(kMaxRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_BulkApprove)->Apply(Sizes);
BENCHMARK(BM_BulkEmail)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    std::printf("\n");
    for (const char* job : {"BM_BulkApprove", "BM_BulkEmail"}) {
        const double small = reporter.Median(std::string(job) + "/100").real / 100;
        const double large =
            reporter.Median(std::string(job) + "/" + std::to_string(kMaxRows)).real / kMaxRows;
        if (small > 0 && large > 0)
            std::printf("%s: %.3f ms per row at 100 rows, %.3f ms per row at %d rows, ratio %.2f\n", job,
                        small, large, kMaxRows, large / small);
    }
    benchmark::Shutdown();
    return 0;
}
