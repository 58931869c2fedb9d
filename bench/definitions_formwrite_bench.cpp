// The form structure builder's write of existing forms on the PostgreSQL test server: WriteTStructDef of
// 10 and 100 stored forms (each with its DC table, menu page and list view), beside the import engine's
// store-and-create-tables import of the same documents on its own. Counters: the time per form
// ("per_form"), the statements each write sends ("statements_per_form"), and the statements the builder
// adds to the engine's ("builder_statements_per_form", from the two runs). The builder's own statements
// stay constant per form and the time per form stays flat from 10 to 100 forms.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "data/drivers/DbDriver.h"
#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportStructDef.h"
#include "definitions/uCreateStructure.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// The session's driver connection with a count of the statements sent through it.
class CountingConnection : public db::IDbConnection {
public:
    explicit CountingConnection(std::unique_ptr<db::IDbConnection> inner) : inner_(std::move(inner)) {}
    long statements = 0;

    void Connect(const db::ConnectParams& p) override { inner_->Connect(p); }
    void Disconnect() override { inner_->Disconnect(); }
    bool Connected() const override { return inner_->Connected(); }
    void Reconnect() override { inner_->Reconnect(); }
    const std::string& Kind() const override { return inner_->Kind(); }
    std::unique_ptr<db::IDbResult> Query(const std::string& sql, const db::Params& params) override {
        ++statements;
        return inner_->Query(sql, params);
    }
    std::unique_ptr<db::IDbResult> QueryDirect(const std::string& sql) override {
        ++statements;
        return inner_->QueryDirect(sql);
    }
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql) override {
        ++statements;
        return inner_->QueryBinary(sql);
    }
    std::unique_ptr<db::IDbResult> Describe(const std::string& sql, const db::Params& params) override {
        ++statements;
        return inner_->Describe(sql, params);
    }
    void StartTransaction() override { inner_->StartTransaction(); }
    void Commit() override { inner_->Commit(); }
    void Rollback() override { inner_->Rollback(); }
    bool InTransaction() const override { return inner_->InTransaction(); }
    void Savepoint(const std::string& name) override { inner_->Savepoint(name); }
    void RollbackToSavepoint(const std::string& name) override { inner_->RollbackToSavepoint(name); }
    void ReleaseSavepoint(const std::string& name) override { inner_->ReleaseSavepoint(name); }
    void StatementSavepoint() override { inner_->StatementSavepoint(); }
    void StatementSavepointDone(bool failed) override { inner_->StatementSavepointDone(failed); }
    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override {
        ++statements;
        return inner_->CallProcedure(name, inputs, outputCount);
    }

private:
    std::unique_ptr<db::IDbConnection> inner_;
};

std::string FormName(int i) {
    return "bf" + std::to_string(100 + i);  // five characters, as the flattened tables keep them
}

// A form of eight fields on its own DC table, with its working element.
std::string FormXml(const std::string& name) {
    std::string fields;
    for (int f = 1; f <= 8; ++f) {
        const std::string fn = "f" + std::to_string(f);
        fields +=
            "<" + fn + " cat=\"field\" dcno=\"1\"><a1>" + fn + "</a1><a2>Field " + fn +
            "</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a8>False</a8><a9>True</a9>"
            "<a12>True</a12><a15>True</a15><a17>False</a17></" +
            fn + ">";
    }
    return "<root pform=\"yes\"><" + name + " cat=\"tstruct\"><a1>" + name + "</a1><a2>Form " + name +
           "</a2><a18>False</a18><a25>False</a25><a27>False</a27></" + name +
           "><dc1 cat=\"dc\"><a1>dc1</a1><a2>Header</a2><a3>1</a3><a5>t" + name +
           "</a5><a6>False</a6><a7>True</a7></dc1>" + fields +
           "<iframes cat=\"iframes\" "
           "layout=\"default\"/><temp><listview>true</listview><defpage>true</defpage>"
           "</temp></root>";
}

struct World {
    explicit World(const testsupport::ServerSettings& s)
        : db(s, "postgre"), session(db, "postgre", s.password) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = session.dir / "app";
        g.AppName = "app1";
        g.username = "admin";
        g.userroles = "admin";
        g.connectionname = "app1";
        TConnection* c = session.dbm->Connection;
        auto counting = std::make_unique<CountingConnection>(std::move(c->dbx));
        counter = counting.get();
        c->dbx = std::move(counting);
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    void WriteAll(int n) {
        for (int i = 0; i < n; ++i) {
            TCreateStructure b(provider.get());
            b.WriteTStructDef(FormName(i), FormXml(FormName(i)));
        }
    }
    // The engine's part of a write: the store-and-create-tables import, wired as the builder wires it.
    void ImportAll(int n) {
        for (int i = 0; i < n; ++i) {
            TImportDiff d(provider.get(), true);
            TImportStructDef s(provider.get(), true);
            d.FImpDir = session.dbm->gf->exepath + "/";
            d.TakeEvents(s);
            platform::TStringList forms, pages;
            d.SelectedTStruct = &forms;
            d.SelectedPage = &pages;
            d.CompareOnly = false;
            s.CompareOnly = false;
            d.servicename = "WriteTStructDef";
            d.WriteLog = [](const std::string&) {};
            s.WriteLog = [](const std::string&) {};
            platform::TXMLDocument doc = platform::TXMLDocument::FromXML(FormXml(FormName(i)));
            doc.DocumentElement().DeleteChild("temp");
            d.ImportStructXMLandCreateTransactionTables(FormName(i), doc);
        }
    }
    dbmtest::TestDb db;
    dbmtest::Session session;
    CountingConnection* counter = nullptr;
    std::unique_ptr<TQoProvider> provider;
};

// Statements per form of the last timed run of each benchmark, by its argument.
std::map<std::string, double>& StatementsPerForm() {
    static std::map<std::string, double> m;
    return m;
}

template <typename Work>
void Run(benchmark::State& state, const char* kind, Work work) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    World w(*server);
    const int n = static_cast<int>(state.range(0));
    w.WriteAll(n);  // the forms exist before the timed writes
    long statements = 0;
    for (auto _ : state) {
        const long before = w.counter->statements;
        const auto start = std::chrono::steady_clock::now();
        work(w, n);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        statements = w.counter->statements - before;
    }
    const double perForm = static_cast<double>(statements) / n;
    StatementsPerForm()[std::string(kind) + std::to_string(n)] = perForm;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    state.counters["per_form"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["statements_per_form"] = perForm;
    const auto engine = StatementsPerForm().find("engine" + std::to_string(n));
    if (std::string(kind) == "builder" && engine != StatementsPerForm().end())
        state.counters["builder_statements_per_form"] = perForm - engine->second;
}

void BM_EngineImports(benchmark::State& state) {
    Run(state, "engine", [](World& world, int count) { world.ImportAll(count); });
}

void BM_WriteTStructDef(benchmark::State& state) {
    Run(state, "builder", [](World& world, int count) { world.WriteAll(count); });
}

// The engine first, so that the builder's run can subtract its statements.
BENCHMARK(BM_EngineImports)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTStructDef)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_WriteTStructDef/10", "BM_EngineImports/10"},
                {"BM_WriteTStructDef/100", "BM_EngineImports/100"})
