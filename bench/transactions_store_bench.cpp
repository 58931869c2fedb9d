// The record store on the test servers: saving and loading a transaction whose grid has 30 fields and 100,
// 1,000 or 5,000 rows (the times should grow linearly with the rows), and a new 1,000-row save beside the
// bare INSERT statements it issues, run through the raw driver. Every save runs in a transaction that is
// rolled back. Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "transactions/uStoreData.h"

namespace {

constexpr int kFields = 30;

std::string GridForm() {
    std::string x = "<root><bgr cat=\"tstruct\"><a1>bgr</a1><a2>Bench</a2></bgr>"
                    "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>bgr</a5><a6>False</a6></dc1>"
                    "<docno cat=\"field\" dcno=\"1\"><a1>docno</a1><a2>No</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
                    "<a6>Accept</a6><a7/><a12>True</a12></docno>"
                    "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>bgrdet</a5><a6>True</a6></dc2>"
                    "<bgrdetrow cat=\"field\" dcno=\"2\"><a1>bgrdetrow</a1><a2>Row</a2><a3>Numeric</a3><a4>5</a4>"
                    "<a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></bgrdetrow>";
    for (int i = 1; i < kFields; ++i) {
        const std::string n = "f" + std::to_string(i);
        const bool number = i % 2 == 0;
        x += "<" + n + " cat=\"field\" dcno=\"2\"><a1>" + n + "</a1><a2>" + n + "</a2><a3>" +
             (number ? "Numeric" : "Character") + "</a3><a4>20</a4><a5>" + (number ? "2" : "0") +
             "</a5><a6>Accept</a6><a7/><a12>True</a12></" + n + ">";
    }
    return x + "</root>";
}

// One baseline database with the bench form's tables, a session on it, and the form model.
struct Bench {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::string kind;
    bool ok = false;

    explicit Bench(const char* server) {
        const auto s = testsupport::ServerFromEnv(server);
        if (!s) return;
        kind = std::string(server) == "pg" ? "postgre" : "mariadb";
        db = std::make_unique<dbmtest::TestDb>(*s, kind);
        db->admin().ExecuteDirect("create table bgr (bgrid numeric(16,0), docno varchar(20))");
        std::string ddl = "create table bgrdet (bgrdetid numeric(16,0), bgrid numeric(16,0), bgrdetrow numeric(5,0)";
        for (int i = 1; i < kFields; ++i)
            ddl += ", f" + std::to_string(i) + (i % 2 == 0 ? " numeric(14,2)" : " varchar(20)");
        db->admin().ExecuteDirect(ddl + ")");
        session = std::make_unique<dbmtest::Session>(*db, kind, s->password);
        session->dbm->gf->IsService = true;
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        def = std::make_unique<TStructDef>(*provider, "bgr", "", "", platform::TXMLDocument::FromXML(GridForm()));
        ok = true;
    }
    std::unique_ptr<TStoreData> NewStore() {
        auto sd = std::make_unique<TStoreData>(def.get(), "bgr");
        sd->SetPrimaryTableName("bgr");
        return sd;
    }
    void Fill(TStoreData& sd, int rows) {
        sd.ClearFieldList();
        sd.NewTrans = true;
        sd.SubmitValue("docno", 1, "B1", "", 0, 0, 0);
        for (int r = 1; r <= rows; ++r) {
            sd.SubmitValue("bgrdetrow", r, "", "", 0, 0, 0);
            for (int i = 1; i < kFields; ++i)
                sd.SubmitValue("f" + std::to_string(i), r, i % 2 == 0 ? std::to_string(r) + ".25" : "text" + std::to_string(r),
                               "", 0, 0, 0);
        }
    }
};

Bench& For(const char* server) {
    static Bench pg("pg"), maria("mariadb");
    return std::string(server) == "pg" ? pg : maria;
}

void Save(benchmark::State& state, const char* server) {
    Bench& b = For(server);
    if (!b.ok) return state.SkipWithError("no test server settings");
    auto sd = b.NewStore();
    for (auto _ : state) {
        state.PauseTiming();
        b.Fill(*sd, static_cast<int>(state.range(0)));
        b.session->dbm->StartTransaction("app1");
        state.ResumeTiming();
        sd->StoreTrans();
        state.PauseTiming();
        b.session->dbm->RollBack("app1");
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void Load(benchmark::State& state, const char* server) {
    Bench& b = For(server);
    if (!b.ok) return state.SkipWithError("no test server settings");
    const int rows = static_cast<int>(state.range(0));
    auto sd = b.NewStore();
    b.Fill(*sd, rows);
    b.session->dbm->StartTransaction("app1");
    sd->StoreTrans();
    const double id = sd->PrimaryTableId;
    b.session->dbm->Commit("app1");
    for (auto _ : state) {
        sd->LoadTrans(id);
        benchmark::DoNotOptimize(sd->FieldList.size());
    }
    b.db->admin().ExecuteDirect("delete from bgrdet");
    b.db->admin().ExecuteDirect("delete from bgr");
    state.SetComplexityN(state.range(0));
}

// The INSERT statements a new save of `rows` rows issues, taken from the session's trace.
std::vector<std::string> SaveStatements(Bench& b, int rows) {
    std::vector<std::string> out;
    TGeneralFunctions& g = *b.session->dbm->gf;
    g.DoDebug->Msg = [&out](const std::string& t) {
        if (platform::StartsText("insert into", t)) out.push_back(t);
    };
    auto sd = b.NewStore();
    b.Fill(*sd, rows);
    b.session->dbm->StartTransaction("app1");
    sd->StoreTrans();
    b.session->dbm->RollBack("app1");
    g.DoDebug->Msg = nullptr;
    return out;
}

void RawInserts(benchmark::State& state, const char* server) {
    Bench& b = For(server);
    if (!b.ok) return state.SkipWithError("no test server settings");
    const std::vector<std::string> statements = SaveStatements(b, static_cast<int>(state.range(0)));
    db::IDbConnection& c = *b.session->dbm->Connection->DriverConnection();
    for (auto _ : state) {
        c.StartTransaction();
        for (const std::string& s : statements) c.ExecuteDirect(s);
        state.PauseTiming();
        c.Rollback();
        state.ResumeTiming();
    }
    state.counters["statements"] = static_cast<double>(statements.size());
}

void BM_StoreSavePg(benchmark::State& s) { Save(s, "pg"); }
void BM_StoreSaveMaria(benchmark::State& s) { Save(s, "mariadb"); }
void BM_StoreLoadPg(benchmark::State& s) { Load(s, "pg"); }
void BM_StoreLoadMaria(benchmark::State& s) { Load(s, "mariadb"); }
void BM_RawInsertPg(benchmark::State& s) { RawInserts(s, "pg"); }
void BM_RawInsertMaria(benchmark::State& s) { RawInserts(s, "mariadb"); }

BENCHMARK(BM_StoreSavePg)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_StoreSaveMaria)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_StoreLoadPg)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_StoreLoadMaria)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RawInsertPg)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInsertMaria)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_StoreSavePg/1000", "BM_RawInsertPg/1000"}, {"BM_StoreSaveMaria/1000", "BM_RawInsertMaria/1000"})
