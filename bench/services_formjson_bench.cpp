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

void LoadData(benchmark::State& state) {
    formdatatest::LoadedRecord rec(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rec.Render().size());
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void AppendLoadData(benchmark::State& state) {
    formdatatest::LoadedRecord rec(static_cast<int>(state.range(0)));
    const std::string all = rec.Render();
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
