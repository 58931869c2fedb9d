// Rendering a grid DC of the form-data JSON (the DC node, its record-id items and one field node per
// stored value, joined into the data node) beside appending the same texts to a reserved string, at 1,000
// and 10,000 rows; each reports rows per second. The ratio Render/Append is the rendering's cost over the
// bare append; Render/10000 against Render/1000 near 10 means the rendering grows linearly. LoadData renders
// a loaded record whose grid holds 1,000 or 10,000 rows of 10 fields through the record renderer of the
// form service (LoadDataJSON), beside AppendLoadData, the bare append of the same texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/FormDataTestSupport.h"

namespace {

using formdatatest::Bound;

// A bound order form whose grid holds `rows` rows of item, qty and price.
struct Grid {
    explicit Grid(int rows) {
        b.s.trace.reserve(1);
        b.s.gf().DoDebug->Msg = nullptr;  // no trace lines in the measured loop
        b.s.gf().LocDecimalSeparator = ".";
        for (int r = 1; r <= rows; ++r) {
            b.sd().SubmitValue("item", r, "item \"" + std::to_string(r) + "\"", "", 0, 0, 1000 + r);
            b.sd().SubmitValue("qty", r, std::to_string(r % 97), "", 0, 0, 1000 + r);
            b.sd().SubmitValue("price", r, "12.5", "", 0, 0, 1000 + r);
        }
        b.obj.CreateActionObj("ford", "tstructs");
    }
    // Renders the grid DC and joins the data node; answers its length.
    size_t Render() {
        for (const auto& f : b.def().frames) f->jsonstr.clear();
        b.obj.act->fldnode = TDoCoreAction::DataOpening;
        b.obj.DCToJSON(2, -1);
        for (const auto& r : b.sd().FieldList)
            if (r->FrameNo == 2) b.obj.FieldToJSON(r->fld, r.get(), -1);
        b.obj.EndDataJSON();
        return b.obj.jsonstr.size();
    }
    // The pieces the rendering writes, in order.
    std::vector<std::string> Pieces() {
        Render();
        std::vector<std::string> out;
        const std::string& all = b.obj.jsonstr;
        size_t at = 0;
        while (at < all.size()) {
            const size_t end = all.find("},", at);
            const size_t stop = end == std::string::npos ? all.size() : end + 2;
            out.push_back(all.substr(at, stop - at));
            at = stop;
        }
        return out;
    }
    Bound b;
};

void Render(benchmark::State& state) {
    Grid g(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(g.Render());
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void Append(benchmark::State& state) {
    Grid g(static_cast<int>(state.range(0)));
    const std::vector<std::string> pieces = g.Pieces();
    size_t total = 0;
    for (const std::string& p : pieces) total += p.size();
    for (auto _ : state) {
        std::string out;
        out.reserve(total);
        for (const std::string& p : pieces) out += p;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// A record of a form with one header field and a grid of ten fields (five texts, five numbers), its grid
// holding `rows` rows, bound to the form service's object as a loaded record is.
struct Record {
    static std::string Form() {
        std::string xml =
            "<root><frec cat=\"tstruct\"><a1>frec</a1><a2>Record</a2></frec>"
            "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>frec</a5><a6>False</a6></dc1>" +
            formdatatest::Field("docno", 1, "Character", "Accept") +
            "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>frecline</a5><a6>True</a6></dc2>";
        for (int k = 0; k < 10; ++k)
            xml += k % 2 == 0
                       ? formdatatest::Field("t" + std::to_string(k), 2, "Character", "Accept")
                       : formdatatest::Field("n" + std::to_string(k), 2, "Numeric", "Accept", "", 12, 2);
        return xml + "</root>";
    }
    explicit Record(int rows) : doc(platform::TXMLDocument::FromXML(Form())) {
        s.gf().DoDebug->Msg = nullptr;
        s.gf().LocDecimalSeparator = ".";
        auto obj = std::make_unique<TKMVDataObj>();
        obj->dbm = s.dbm.get();
        obj->QoProvider = s.provider.get();
        auto call = std::make_unique<TDbCall>();
        call->Dbm = s.dbm.get();
        call->qoprovider = s.provider.get();
        call->sxml = &doc;
        call->Settransid("frec");
        obj->DbCall = std::move(call);
        obj->CreateActionObj("frec", "tstructs");
        TStoreData& sd = *obj->DbCall->StoreData;
        TStructDef& def = *obj->DbCall->Struct;
        sd.SubmitValue(def.GetField("docno"), "docno", 1, "D1", "", 0, 0, 1000);
        for (int r = 1; r <= rows; ++r)
            for (int k = 0; k < 10; ++k) {
                const std::string name = (k % 2 == 0 ? "t" : "n") + std::to_string(k);
                sd.SubmitValue(def.GetField(name), name, r, k % 2 == 0 ? "text " + std::to_string(r) : "12.5",
                               "", 0, 0, 2000 + r);
            }
        service.dbm = s.dbm.get();
        service.dbCall = obj->DbCall.get();
        service.KMVDataObj = std::move(obj);
    }
    size_t Render() {
        TKMVDataObj& d = *service.KMVDataObj;
        for (const auto& f : service.dbCall->Struct->frames) f->jsonstr.clear();
        d.act->fldnode = TDoCoreAction::DataOpening;
        service.LoadDataJSON();
        return d.jsonstr.size();
    }
    storetest::Session s;
    platform::TXMLDocument doc;
    TKMVTStructObj service;
};

void LoadData(benchmark::State& state) {
    Record rec(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rec.Render());
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void AppendLoadData(benchmark::State& state) {
    Record rec(static_cast<int>(state.range(0)));
    rec.Render();
    const std::string all = rec.service.KMVDataObj->jsonstr;
    std::vector<std::string> pieces;
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find("},", at);
        const size_t stop = end == std::string::npos ? all.size() : end + 2;
        pieces.push_back(all.substr(at, stop - at));
        at = stop;
    }
    for (auto _ : state) {
        std::string out;
        out.reserve(all.size());
        for (const std::string& p : pieces) out += p;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK(Render)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Append)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadData)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendLoadData)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"Render/10000", "Append/10000"}, {"Render/1000", "Append/1000"},
                {"Render/10000", "Render/1000"}, {"LoadData/10000", "AppendLoadData/10000"},
                {"LoadData/1000", "AppendLoadData/1000"}, {"LoadData/10000", "LoadData/1000"})
