// The measuring pass of the markup-text print engine (lines of text with in-line commands laid out on the
// 600-dpi printer canvas and recorded into Preview.txt) beside the raw work: the same lines cut into words
// and measured straight through pango. 1,000 and 10,000 lines; PeakBytes is the most heap in use above the
// start of the pass, sampled every 100 lines, which stays flat because the records go to the file at every
// page break.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Canvas.h"
#include "platform/TempFolder.h"
#include "printing/UPrintReport.h"

namespace {

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

std::vector<std::string> Document(int lines) {
    std::vector<std::string> out = {"{/FONTSTART FONTNAME = Arial; FONTSIZE = 10; FONTCOLOR = clBlack}"};
    for (int i = 1; i <= lines; ++i)
        out.push_back("Line " + std::to_string(i) +
                      ": the {/BOLDSTART}quarterly{/BOLDEND} amount of region " + std::to_string(i % 17) +
                      " comes to " + std::to_string(i * 3) + ".50 in total");
    return out;
}

void BM_MarkupMeasure(benchmark::State& state) {
    const std::vector<std::string> lines = Document(static_cast<int>(state.range(0)));
    platform::TTempFolder folder;
    TDBManager dbm(folder.Path());
    dbm.gf->StartPath = folder.Path() + "/";
    size_t peak = 0;
    for (auto _ : state) {
        const size_t base = HeapInUse();
        TPrintReport p(&dbm);
        p.SetPreview(true);
        int n = 0;
        for (const std::string& l : lines) {
            p.PrintString(l);
            if (++n % 100 == 0) peak = std::max(peak, HeapInUse() - std::min(base, HeapInUse()));
        }
    }
    state.counters["PeakBytes"] = static_cast<double>(peak);
}

// The words of the lines (text between blanks, commands left out) measured with one pango layout, and
// the height of each line's font, as the measuring pass needs them.
void BM_RawPangoMeasure(benchmark::State& state) {
    const std::vector<std::string> lines = Document(static_cast<int>(state.range(0)));
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* regular = pango_font_description_from_string("Liberation Sans 10");
    PangoFontDescription* bold = pango_font_description_from_string("Liberation Sans Bold 10");
    size_t peak = 0;
    for (auto _ : state) {
        const size_t base = HeapInUse();
        long total = 0;
        int n = 0;
        for (const std::string& l : lines) {
            bool isBold = false;
            std::string word;
            auto measure = [&] {
                if (word.empty()) return;
                pango_layout_set_font_description(layout, isBold ? bold : regular);
                pango_layout_set_text(layout, word.data(), static_cast<int>(word.size()));
                int w = 0, h = 0;
                pango_layout_get_size(layout, &w, &h);
                total += w;
                word.clear();
            };
            pango_layout_set_font_description(layout, regular);
            pango_layout_set_text(layout, "Xg", 2);
            int w = 0, h = 0;
            pango_layout_get_size(layout, &w, &h);
            total += h;
            for (size_t i = 0; i < l.size(); ++i) {
                if (l[i] == '{') {
                    measure();
                    const size_t close = l.find('}', i);
                    isBold = l.compare(i, 12, "{/BOLDSTART}") == 0;
                    i = close == std::string::npos ? l.size() : close;
                    continue;
                }
                word += l[i];
                if (l[i] == ' ') measure();
            }
            measure();
            if (++n % 100 == 0) peak = std::max(peak, HeapInUse() - std::min(base, HeapInUse()));
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["PeakBytes"] = static_cast<double>(peak);
    pango_font_description_free(bold);
    pango_font_description_free(regular);
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(map);
}

BENCHMARK(BM_MarkupMeasure)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPangoMeasure)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_MarkupMeasure/1000", "BM_RawPangoMeasure/1000"},
                {"BM_MarkupMeasure/10000", "BM_RawPangoMeasure/10000"})
