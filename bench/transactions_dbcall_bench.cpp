// The transaction controller on the PostgreSQL and MariaDB test servers, with the mapped invoice form (stock
// added per item, highest price per item, invoices counted per customer, sales rows per item): a new invoice
// of 10, 100 or 1,000 grid rows over 1, 10 or as many items as rows submitted, validated and saved, and its
// reload. The times should grow linearly with the rows; the counters give the statements of one save
// ("stmts") and those on the master tables ("master"), which grow with the items, not the rows. The
// 1,000-row save is set beside bare INSERT statements of the same rows through the raw client library.
// Every save runs in a transaction that is rolled back. Needs the test servers (scripts/test-servers start;
// eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/RawStatements.h"
#include "data/uDBManager.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FormTables.h"
#include "tests/transactions/MDMapServerCases.h"
#include "transactions/uDbCall.h"

namespace {

constexpr int kMaxItems = 1000;
const char* const kMasters[] = {"stock", "customer", "itemsales"};

// The mapped invoice form with every field allowed empty and repeated.
std::string InvoiceForm() {
    return platform::StringReplace(mdmapservertest::MappedForm(), "<a12>",
                                   "<a9>True</a9><a15>True</a15><a12>", platform::rfReplaceAll);
}

// The statements a session traces: lines that begin with a statement word. The maps' own listing of a
// pending master row ("Select * from ...") is a trace line, not a statement.
bool IsStatement(const std::string& line) {
    if (platform::StartsStr("Select * from ", line)) return false;
    const std::string l = platform::LowerCase(platform::TrimLeft(line));
    for (const char* w : {"select ", "insert ", "update ", "delete "})
        if (platform::StartsStr(w, l)) return true;
    return false;
}

bool IsMasterStatement(const std::string& line) {
    const std::string l = platform::LowerCase(platform::TrimLeft(line));
    for (const char* t : kMasters)
        for (const std::string head : {"select * from ", "update ", "insert into "})
            if (platform::StartsStr(head + t + " ", l)) return true;
    return false;
}

struct Bench {
    std::string kind;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    platform::TXMLDocument doc;
    std::unique_ptr<TDbCall> call;
    db::ConnectParams raw;
    std::string error;
    int statements = 0, master = 0;

    explicit Bench(const std::string& k) : kind(k) {
        const auto s = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!s) {
            error = "no test server settings";
            return;
        }
        raw = testsupport::AdminParams(*s, kind);
        db = std::make_unique<dbmtest::TestDb>(*s, kind);
        raw.database = kind == "postgre" ? raw.database : db->name();
        session = std::make_unique<dbmtest::Session>(*db, kind, s->password);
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
        db::IDbConnection& a = db->admin();
        a.ExecuteDirect("insert into customer (customerid, custname) values (55, 'Acme')");
        mdmapservertest::MakeMasterTables(a);
        for (int i = 4; i <= kMaxItems; ++i)
            a.ExecuteDirect("insert into stock values (" + std::to_string(i) + ", 'item" + std::to_string(i) +
                            "', 100, null)");
        g.IsService = true;
        doc = platform::TXMLDocument::FromXML(InvoiceForm());
        call = std::make_unique<TDbCall>();
        call->Dbm = session->dbm.get();
        call->qoprovider = provider.get();
        call->sxml = &doc;
        call->Settransid("sinv");
    }
    // A new invoice of `rows` lines, row r of item ((r - 1) mod items) + 1.
    void Fill(int rows, int items) {
        TDbCall& c = *call;
        c.Clear();
        c.SubmitValue("docno", "B1", "", 0, 0, 0);
        c.SubmitValue("docdate", "05/03/2024", "", 0, 0, 0);
        c.SubmitValue("customer", "Acme", "", 55, 0, 0);
        for (int r = 1; r <= rows; ++r) {
            c.SubmitValue("item", "item" + std::to_string((r - 1) % items + 1), "", 0, 0, 0);
            c.SubmitValue("qty", std::to_string(r), "", 0, 0, 0);
            c.SubmitValue("price", "1.25", "", 0, 0, 0);
            c.SubmitValue("sinvdetrow", "", "", 0, 0, 0);
        }
    }
    // One save in a transaction, rolled back unless `keep`; answers the validation error.
    std::string Save(bool keep) {
        TDBManager& dbm = *session->dbm;
        dbm.StartTransaction("app1");
        call->ValidateAndSave();
        const std::string failure = call->ErrorStr;
        if (keep && failure.empty())
            dbm.Commit("app1");
        else
            dbm.RollBack("app1");
        return failure;
    }
    // The statements of one save of the invoice, counted from the session's trace; untimed.
    std::string Count(int rows, int items) {
        statements = master = 0;
        TGeneralFunctions& g = *session->dbm->gf;
        g.DoDebug->Msg = [this](const std::string& line) {
            if (!IsStatement(line)) return;
            ++statements;
            if (IsMasterStatement(line)) ++master;
        };
        Fill(rows, items);
        const std::string failure = Save(false);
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

int Items(const benchmark::State& state) {
    return state.range(1) == 0 ? static_cast<int>(state.range(0)) : static_cast<int>(state.range(1));
}

void BM_DbCallSave(benchmark::State& state, const std::string& kind) {
    Bench& b = B(kind);
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const int rows = static_cast<int>(state.range(0)), items = Items(state);
    std::string failure = b.Count(rows, items);
    for (auto _ : state) {
        state.PauseTiming();
        b.Fill(rows, items);
        b.session->dbm->StartTransaction("app1");
        state.ResumeTiming();
        b.call->ValidateAndSave();
        state.PauseTiming();
        if (!b.call->ErrorStr.empty()) failure = b.call->ErrorStr;
        b.session->dbm->RollBack("app1");
        state.ResumeTiming();
    }
    if (!failure.empty()) return state.SkipWithError(failure.c_str());
    state.counters["stmts"] = b.statements;
    state.counters["master"] = b.master;
    state.SetComplexityN(rows);
}

void BM_DbCallLoad(benchmark::State& state, const std::string& kind) {
    Bench& b = B(kind);
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const int rows = static_cast<int>(state.range(0)), items = Items(state);
    b.Fill(rows, items);
    const std::string failure = b.Save(true);
    if (!failure.empty()) return state.SkipWithError(failure.c_str());
    const double id = b.call->LastSavedId;
    for (auto _ : state) {
        b.call->LoadData(id);
        benchmark::DoNotOptimize(b.call->StoreData->FieldList.size());
    }
    b.call->Clear();
    b.session->dbm->StartTransaction("app1");
    b.call->DeleteData(id);
    b.session->dbm->Commit("app1");
    state.SetComplexityN(rows);
}

// The header row and the grid rows as plain INSERT statements, one round trip each.
template <typename Run>
void InsertInvoice(benchmark::State& state, Run& run) {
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
}

void BM_RawInvoiceInsert(benchmark::State& state, const std::string& kind) {
    Bench& b = B(kind);
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const std::string failure =
        benchraw::WithRawStatements(kind, b.raw, b.db->name(), [&](auto& run) { InsertInvoice(state, run); });
    if (!failure.empty()) state.SkipWithError(failure.c_str());
}

// Rows 10, 100, 1,000 over 1 item, 10 items and one item per row (0).
void RowsTimesItems(benchmark::internal::Benchmark* b) {
    for (int64_t rows : {10, 100, 1000})
        for (int64_t items : {1, 10, 0}) b->Args({rows, items});
    b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK_CAPTURE(BM_DbCallSave, pg, std::string("postgre"))->Apply(RowsTimesItems);
BENCHMARK_CAPTURE(BM_DbCallLoad, pg, std::string("postgre"))->Apply(RowsTimesItems);
BENCHMARK_CAPTURE(BM_RawInvoiceInsert, pg, std::string("postgre"))->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DbCallSave, mariadb, std::string("mariadb"))->Apply(RowsTimesItems);
BENCHMARK_CAPTURE(BM_DbCallLoad, mariadb, std::string("mariadb"))->Apply(RowsTimesItems);
BENCHMARK_CAPTURE(BM_RawInvoiceInsert, mariadb, std::string("mariadb"))
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The save of one item's 1,000 rows (its master statements a fixed few) against the bare INSERTs of the rows.
QO_BENCH_RATIOS({"BM_DbCallSave/pg/1000/1", "BM_RawInvoiceInsert/pg/1000"},
                {"BM_DbCallSave/mariadb/1000/1", "BM_RawInvoiceInsert/mariadb/1000"})
