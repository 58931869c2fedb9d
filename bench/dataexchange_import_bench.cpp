// The CSV import on the PostgreSQL test server: 1,000, 3,000 and 10,000 one-line transactions read from a
// file, each validated and saved through the importer's controller in a transaction of its own, beside the
// same saves made straight through a controller (the values submitted, ValidateAndSave, commit). The
// import should cost little over the saves (ratio printed), grow linearly with the lines, and hold its
// heap flat: PeakBytes is the most heap in use above the start of the run, sampled at every line. Needs
// the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "dataexchange/uImport.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Files.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/FormTables.h"
#include "transactions/uDbCall.h"

namespace {

// Gives the bytes malloc has handed out from its arenas. Large blocks that malloc maps on their
// own are counted in a different mallinfo2 field and do not appear here.
size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Holds the database, session and provider both benchmarks use. Each member is built from the one
// before it, and members are destroyed in reverse, so the declaration order must stay. A setup
// failure that is detected here is left in error.
struct Bench {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::string error;

    Bench() {
        const auto s = testsupport::ServerFromEnv("pg");
        if (!s) {
            // Returning here leaves the three pointers null, so callers must check error before
            // touching them.
            error = "no test server settings";
            return;
        }
        db = std::make_unique<dbmtest::TestDb>(*s, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", s->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.StartPath = session->dir / "app";
        platform::ForceDirectories(g.StartPath);
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "alice";
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        for (const char* form : {"cust.xml", "simp.xml"}) {
            const auto made = testsupport::MakeFormTables(
                *provider, platform::ReadFileBytes(testsupport::FormFixture(form)));
            // A non-empty log counts as failure, and its first entry is enough to name the cause.
            if (!made.log.empty()) {
                error = "form tables: " + made.log.front();
                return;
            }
        }
        // The generated lines and the direct saves all name the customer Acme, so that row has to
        // exist before either benchmark runs.
        db->admin().ExecuteDirect("insert into customer (customerid, custname) values (55, 'Acme')");
        g.IsService = true;
        // Done during setup so that the cost of this step stays out of the timed imports.
        TImport(provider.get()).StartImportLog("simp", 0, nullptr);  // the run-log tables
    }
    std::string File(int lines) {
        const std::string path = session->dir / ("lines" + std::to_string(lines) + ".csv");
        if (!platform::FileExists(path)) {
            std::string text;
            for (int i = 1; i <= lines; ++i)
                text += platform::Concat("D", std::to_string(i), ",05/03/2024,Acme,10,item",
                                         std::to_string(i), ",2\r\n");
            platform::WriteFileBytes(path, text);
        }
        return path;
    }
    // Removes the saved transactions so that the next run starts from empty tables and can save
    // D1, D2 and so on again. The customer row stays.
    void Empty() {
        db->admin().ExecuteDirect("delete from simpdet");
        db->admin().ExecuteDirect("delete from simp");
    }
};

// The setup runs on the first call, by whichever benchmark comes first, and later calls share the
// result, including a failed one.
Bench& B() {
    static Bench b;
    return b;
}

void BM_CsvImport(benchmark::State& state) {
    Bench& b = B();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const int lines = static_cast<int>(state.range(0));
    const std::string path = b.File(lines);
    size_t peak = 0;
    std::string failure;
    for (auto _ : state) {
        // Taken before the importer is constructed, so the importer's own memory counts towards
        // the peak.
        const size_t base = HeapInUse();
        TImport imp(b.provider.get());
        // Columns are numbered from 1: in D1,05/03/2024,Acme,10,item1,2 the amount comes from
        // col_4, which is 10.
        for (const char* e :
             {"docno=col_1", "docdate=col_2", "customer=col_3", "amount=col_4", "item=col_5", "qty=col_6"})
            imp.CSFList.Add(e);
        imp.ValidateBeforeImpFlag = false;
        imp.showmsg = [&](const std::string&) {
            // The sizes are unsigned, so the smaller of base and current use is subtracted. With a
            // base of 10 MB and 8 MB in use the result is 0 instead of wrapping to a huge number.
            peak = std::max(peak, HeapInUse() - std::min(base, HeapInUse()));
        };
        imp.ReadFromCSV(path, "simp", "", "", "");
        // An import that saved fewer lines would look fast, so a count that differs from the
        // file's turns the run into an error after the loop.
        if (imp.sucLine != lines) failure = "imported " + std::to_string(imp.sucLine);
        state.PauseTiming();
        b.Empty();
        state.ResumeTiming();
    }
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.counters["PeakBytes"] = static_cast<double>(peak);
    // Gives the line count as N for the linear fit requested at registration.
    state.SetComplexityN(lines);
}

// The same transactions straight through a controller, each in a transaction committed on its own.
void BM_ControllerSaves(benchmark::State& state) {
    Bench& b = B();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const int lines = static_cast<int>(state.range(0));
    std::string failure;
    TDBManager& dbm = *b.session->dbm;
    for (auto _ : state) {
        // One controller serves all lines of an iteration, which is why it is cleared after each
        // line instead of being built again.
        TDbCall call;
        call.Dbm = &dbm;
        call.qoprovider = b.provider.get();
        call.Settransid("simp");
        call.Validate->AutoAddToList = true;
        call.Validate->FromMap = true;
        for (int i = 1; i <= lines; ++i) {
            const std::string n = std::to_string(i);
            call.SubmitValue("docno", "D" + n, "", 0, 0, 0);
            call.SubmitValue("docdate", "05/03/2024", "", 0, 0, 0);
            call.SubmitValue("customer", "Acme", "", 0, 0, 0);
            call.SubmitValue("amount", "10", "", 0, 0, 0);
            call.SubmitValue("item", "item" + n, "", 0, 0, 0);
            call.SubmitValue("qty", "2", "", 0, 0, 0);
            dbm.StartTransaction("app1");
            call.ValidateAndSave();
            // The outcome is read from ErrorStr: empty commits the line, anything else rolls back
            // that line alone, and the loop goes on with the next.
            if (call.ErrorStr.empty()) {
                dbm.Commit("app1");
                call.Clear();
            } else {
                // Copied before the rollback and Clear, so the message does not depend on what
                // they leave behind. With several failures the last one is reported.
                failure = call.ErrorStr;
                dbm.RollBack("app1");
                call.Clear();
            }
            // Sets recordid back to 0 after a commit or a rollback alike, so the next line does
            // not start with the id of the one before.
            call.Parser->RegisterVar("recordid", 'n', "0");
        }
        state.PauseTiming();
        b.Empty();
        state.ResumeTiming();
    }
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.SetComplexityN(lines);
}

// One iteration already runs thousands of transactions, so it is not repeated. The three sizes
// give the linear fit its points.
BENCHMARK(BM_CsvImport)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ControllerSaves)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity(benchmark::oN);

}  // namespace

// Comparing the largest and smallest sizes shows whether the import's extra cost over the plain
// saves grows with the number of lines.
QO_BENCH_RATIOS({"BM_CsvImport/10000", "BM_ControllerSaves/10000"},
                {"BM_CsvImport/1000", "BM_ControllerSaves/1000"})
