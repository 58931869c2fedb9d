// The form runtime's whole-transaction walk and firm-bound popup fill, without a server (the popup fill's
// SQL is answered by a scripted connection, so only our own work is timed):
//   BM_FillAndValidate/N    the walk over a transaction whose grid has 30 fields and N = 100, 1,000 or
//                           5,000 rows (the time should grow linearly with the rows)
//   BM_RawStoreWalk/N       every value of the same grid read from the store by name and row: the least
//                           any walk of the values costs
//   BM_FirmBoundPopupFill   a firm-bound fill of 100 parent rows whose SQL returns 10 records, on rows the
//                           previous fill made (every row compared, none written)
//   BM_RawPopupCompare      the same comparisons as plain reads of the store
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

namespace {

// Counts the grid fields f1 to f30 only; docno in the head comes on top. FillGrid's value scheme
// needs this to stay below 100.
constexpr int kFields = 30;
constexpr int kParents = 100;
constexpr int kRecords = 10;

// One field definition as XML text. The number flag changes only a3 and a5; the rest is the same
// for each field. The name goes in unescaped, as the element name as well as its text, so it must
// be a valid XML name.
std::string Field(const std::string& name, int dc, bool number) {
    return "<" + name + " cat=\"field\" dcno=\"" + std::to_string(dc) + "\"><a1>" + name + "</a1><a2>" +
           name + "</a2><a3>" + (number ? "Numeric" : "Character") + "</a3><a4>20</a4><a5>" +
           (number ? "2" : "0") + "</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></" +
           name + ">";
}

std::string GridForm() {
    std::string x =
        "<root><bval cat=\"tstruct\"><a1>bval</a1><a2>Bench</a2></bval>"
        "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>bval</a5><a6>False</a6></dc1>" +
        Field("docno", 1, false) +
        "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>bvaldet</a5><a6>True</a6></dc2>";
    // Even numbers become Numeric and odd ones Character, so f2 is Numeric, f3 is Character, and
    // the 30 fields split 15 to 15.
    for (int i = 1; i <= kFields; ++i) x += Field(platform::Concat("f", std::to_string(i)), 2, i % 2 == 0);
    return x + "</root>";
}

// Three containers: a head, a parent grid holding itemcode, and the popup dc3, which names dc2 and
// itemcode in a19 and a20. The select's batch and bqty are also fields of dc3 and the column names
// scripted in FilledPopups, so a rename has to be made in all three places.
std::string PopupForm() {
    return "<root><bpop cat=\"tstruct\"><a1>bpop</a1><a2>Bench</a2></bpop>"
           "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>bpop</a5><a6>False</a6></dc1>" +
           Field("docno", 1, false) +
           "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>bpopdet</a5><a6>True</a6></dc2>" +
           Field("itemcode", 2, false) +
           "<dc3 cat=\"dc\"><a1>dc3</a1><a2>Batches</a2><a3>3</a3><a5>bpopbatch</a5><a6>True</a6><a9 "
           "pop=\"t\"/>"
           "<a17>True</a17><a19>dc2</a19><a20>itemcode</a20><a24 firm=\"t\" auto=\"t\"><l>select batch, bqty "
           "from "
           "batchstock</l></a24></dc3>" +
           Field("sub3_itemcode", 3, false) + Field("batch", 3, false) + Field("bqty", 3, true) +
           Field("sub3_autofill", 3, false) + "</root>";
}

// A session on a scripted connection, a form model, a store and a validator bound to it.
struct Runtime {
    // Members are destroyed in reverse order, so the validator, store and definition go before the
    // provider, manager and connection record they were given pointers to. Keep this order when
    // adding a member.
    TempFolder dir;
    TConnection record;
    // Not owned: it points into the connection that record.dbx holds, and lets a benchmark script
    // the answers after construction.
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::unique_ptr<TStoreData> sd;
    std::unique_ptr<TValidate> v;

    explicit Runtime(const std::string& form) {
        record.ConnectionName = "bench";
        record.Driver = "dbx";
        record.DbType = "postgre";
        auto conn = std::make_unique<xdstest::FakeConnection>("postgre");
        // Taken before the move below, which leaves conn null.
        fake = conn.get();
        record.dbx = std::move(conn);
        dbm = std::make_unique<TDBManager>(dir.path().string());
        // The manager keeps the address of a member, so a Runtime must stay where it was built.
        dbm->Connection = &record;
        TGeneralFunctions& g = *dbm->gf;
        g.StartPath = (dir / "app") + "\\";
        g.AppName = "app1";
        g.IsService = true;
        provider = std::make_unique<TQoProvider>(dbm.get());
        def = std::make_unique<TStructDef>(*provider, "", "", "", platform::TXMLDocument::FromXML(form));
        // Needs the definition already built, since the store takes its Transid from it.
        sd = std::make_unique<TStoreData>(def.get(), def->Transid);
        v = std::make_unique<TValidate>(provider.get());
        v->sdef = def.get();
        v->SetStoreData(sd.get());
    }
};

// Each value is row * 100 + i, so row 3 of f7 holds 307. With i at most 30, no two grid cells
// share a value, and the digits suit Numeric and Character fields alike.
void FillGrid(Runtime& r, int rows) {
    r.sd->SubmitValue("docno", 1, "D1", "", 0, 0, 0);
    for (int row = 1; row <= rows; ++row)
        for (int i = 1; i <= kFields; ++i)
            r.sd->SubmitValue(platform::Concat("f", std::to_string(i)), row, std::to_string(row * 100 + i),
                              "", 0, 0, 0);
}

void BM_FillAndValidate(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Runtime r(GridForm());
    FillGrid(r, rows);
    r.sd->LastSavedRecordId = 1;  // a saved transaction: no fill grid for an empty grid
    for (auto _ : state) {
        if (!r.v->FillAndValidate(true)) state.SkipWithError(r.v->ErrorStr.c_str());
    }
    // Items are rows, not values: at 5,000 rows one iteration counts 5,000 items for 150,000 grid
    // values.
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_RawStoreWalk(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Runtime r(GridForm());
    FillGrid(r, rows);
    // Built ahead of the loop so that joining the names is not timed with the reads.
    std::vector<std::string> names;
    for (int i = 1; i <= kFields; ++i) names.push_back(platform::Concat("f", std::to_string(i)));
    for (auto _ : state) {
        size_t n = 0;
        for (int row = 1; row <= rows; ++row)
            for (const std::string& name : names) n += r.sd->GetFieldValue(name, row).size();
        // Uses the summed sizes, so the compiler cannot drop the reads as dead code.
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Shared start of both popup benchmarks, so they work on the same store contents. Returned by
// pointer because the manager inside refers to the Runtime's own record.
std::unique_ptr<Runtime> FilledPopups() {
    auto r = std::make_unique<Runtime>(PopupForm());
    // Ignores the SQL and its parameters: each query gets the same ten records, b1 with 1 up to
    // b10 with 10. It captures nothing, so it stays valid after this function returns.
    r->fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        auto res = std::make_unique<xdstest::FakeResult>();
        for (const char* c : {"batch", "bqty"}) {
            db::Column col;
            col.name = c;
            col.type = platform::TFieldType::ftString;
            res->columns.push_back(col);
        }
        // Values stand in the order the columns were added: batch, then bqty.
        for (int i = 1; i <= kRecords; ++i) res->rows.push_back({"b" + std::to_string(i), std::to_string(i)});
        return res;
    };
    for (int p = 1; p <= kParents; ++p)
        r->sd->SubmitValue("itemcode", p, platform::Concat("I", std::to_string(p)), "", 0, 0, 0);
    r->v->FillPopup(3, 0);  // the first fill writes 100 x 10 rows
    return r;
}

void BM_FirmBoundPopupFill(benchmark::State& state) {
    auto r = FilledPopups();
    // The first fill's result is not looked at where it is made; this count of 100 x 10 = 1,000
    // rows shows that it worked.
    if (r->sd->GetRowCount(3) != kParents * kRecords) state.SkipWithError("the first fill wrote no rows");
    for (auto _ : state) {
        if (!r->v->FillPopup(3, 0)) state.SkipWithError(r->v->ErrorStr.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kParents * kRecords);
}

// For each parent the whole popup is scanned, since nothing here relies on a parent's rows lying
// together. With 1,000 popup rows that is 100,000 reads of sub3_itemcode; the ten rows matching
// each parent are then read ten times each, 10,000 reads of batch.
void BM_RawPopupCompare(benchmark::State& state) {
    auto r = FilledPopups();
    for (auto _ : state) {
        size_t matches = 0;
        const int popupRows = r->sd->GetRowCount(3);
        for (int p = 1; p <= kParents; ++p) {
            const std::string item = r->sd->GetFieldValue("itemcode", p);
            for (int row = 1; row <= popupRows; ++row) {
                if (r->sd->GetFieldValue("sub3_itemcode", row) != item) continue;
                for (int i = 1; i <= kRecords; ++i)
                    matches += r->sd->GetFieldValue("batch", row) == platform::Concat("b", std::to_string(i));
            }
        }
        benchmark::DoNotOptimize(matches);
    }
    // The same item count as the fill benchmark, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kParents * kRecords);
}

// The sizes become part of the benchmark names, as in BM_FillAndValidate/100, and the ratio table
// below spells those names out. Change both together.
BENCHMARK(BM_FillAndValidate)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStoreWalk)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirmBoundPopupFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPopupCompare)->Unit(benchmark::kMillisecond);

}  // namespace

// Each pair names the runtime's benchmark first and its raw counterpart at the same size second.
// The popup pair has no size suffix because it is registered without an Arg.
QO_BENCH_RATIOS({"BM_FillAndValidate/100", "BM_RawStoreWalk/100"},
                {"BM_FillAndValidate/1000", "BM_RawStoreWalk/1000"},
                {"BM_FillAndValidate/5000", "BM_RawStoreWalk/5000"},
                {"BM_FirmBoundPopupFill", "BM_RawPopupCompare"})
