// The transaction controller on the PostgreSQL test server: a new invoice of 10, 100 or 1,000 grid rows
// submitted, validated and saved (the times should grow linearly with the rows), its reload, and the
// 1,000-row save beside bare INSERT statements of the same rows through libpq. Every save runs in a
// transaction that is rolled back. Needs the test servers (scripts/test-servers start;
// eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FormTables.h"
#include "transactions/uDbCall.h"

namespace {

// The record store's test form with every field allowed empty and repeated.
std::string InvoiceForm() {
    return platform::StringReplace(platform::ReadFileBytes(testsupport::FormFixture("sinv.xml")), "<a12>",
                                   "<a9>True</a9><a15>True</a15><a12>", platform::rfReplaceAll);
}

struct Bench {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    platform::TXMLDocument doc;
    std::unique_ptr<TDbCall> call;
    db::ConnectParams raw;
    std::string error;

    Bench() {
        const auto s = testsupport::ServerFromEnv("pg");
        if (!s) {
            error = "no test server settings";
            return;
        }
        raw = testsupport::AdminParams(*s, "postgre");
        db = std::make_unique<dbmtest::TestDb>(*s, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", s->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.StartPath = (session->dir / "app") + "\\";
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "alice";
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        for (const std::string& xml :
             {platform::ReadFileBytes(testsupport::FormFixture("cust.xml")), InvoiceForm()}) {
            const testsupport::FormTablesResult made = testsupport::MakeFormTables(*provider, xml);
            if (!made.log.empty()) {
                error = "form tables: " + made.log.front();
                return;
            }
        }
        db->admin().ExecuteDirect("insert into customer (customerid, custname) values (55, 'Acme')");
        g.IsService = true;
        doc = platform::TXMLDocument::FromXML(InvoiceForm());
        call = std::make_unique<TDbCall>();
        call->Dbm = session->dbm.get();
        call->qoprovider = provider.get();
        call->sxml = &doc;
        call->Settransid("sinv");
    }
    void Fill(int rows) {
        TDbCall& c = *call;
        c.Clear();
        c.SubmitValue("docno", "B1", "", 0, 0, 0);
        c.SubmitValue("docdate", "05/03/2024", "", 0, 0, 0);
        c.SubmitValue("customer", "Acme", "", 55, 0, 0);
        for (int r = 1; r <= rows; ++r) {
            c.SubmitValue("item", "item" + std::to_string(r), "", 0, 0, 0);
            c.SubmitValue("qty", std::to_string(r), "", 0, 0, 0);
            c.SubmitValue("price", "1.25", "", 0, 0, 0);
            c.SubmitValue("sinvdetrow", "", "", 0, 0, 0);
        }
    }
};

Bench& B() {
    static Bench b;
    return b;
}

void BM_DbCallSave(benchmark::State& state) {
    Bench& b = B();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        b.Fill(static_cast<int>(state.range(0)));
        b.session->dbm->StartTransaction("app1");
        state.ResumeTiming();
        const std::string r = b.call->ValidateAndSave();
        state.PauseTiming();
        if (!b.call->ErrorStr.empty()) failure = b.call->ErrorStr;
        b.session->dbm->RollBack("app1");
        state.ResumeTiming();
    }
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.SetComplexityN(state.range(0));
}

void BM_DbCallLoad(benchmark::State& state) {
    Bench& b = B();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    b.Fill(static_cast<int>(state.range(0)));
    b.session->dbm->StartTransaction("app1");
    b.call->ValidateAndSave();
    const double id = b.call->LastSavedId;
    b.session->dbm->Commit("app1");
    for (auto _ : state) {
        b.call->LoadData(id);
        benchmark::DoNotOptimize(b.call->StoreData->FieldList.size());
    }
    b.db->admin().ExecuteDirect("delete from sinvdet");
    b.db->admin().ExecuteDirect("delete from sinv");
    state.SetComplexityN(state.range(0));
}

// The header row and the grid rows as plain INSERT statements through libpq, one round trip each.
void BM_RawLibpqInvoiceInsert(benchmark::State& state) {
    Bench& b = B();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const std::string port = std::to_string(b.raw.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {b.raw.host.c_str(),     port.c_str(),           b.raw.user.c_str(),
                          b.raw.password.c_str(), b.raw.database.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, vals, 0);
    std::string failure = PQstatus(c) == CONNECTION_OK ? "" : PQerrorMessage(c);
    const auto run = [&](const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        if (failure.empty() && PQresultStatus(r) != PGRES_COMMAND_OK) failure = PQresultErrorMessage(r);
        PQclear(r);
    };
    run("set search_path to " + b.db->name());
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        run("begin");
        state.ResumeTiming();
        run("insert into sinv (sinvid, docno, docdate, customer) values (900, 'B1', '2024-03-05', 55)");
        for (int r = 1; r <= rows; ++r)
            run("insert into sinvdet (sinvdetid, sinvid, sinvdetrow, item, qty, price) values (" +
                std::to_string(1000 + r) + ", 900, " + std::to_string(r) + ", 'item" + std::to_string(r) +
                "', " + std::to_string(r) + ", 1.25)");
        state.PauseTiming();
        run("rollback");
        state.ResumeTiming();
    }
    PQfinish(c);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
}

BENCHMARK(BM_DbCallSave)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_DbCallLoad)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_RawLibpqInvoiceInsert)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_DbCallSave/1000", "BM_RawLibpqInvoiceInsert/1000"})
