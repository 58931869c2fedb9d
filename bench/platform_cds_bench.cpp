// Client dataset: loading an XML data packet and walking it, at several row counts, so that the cost per
// row can be compared (it should stay flat: rows are parsed once and names are looked up by hash), and
// beside pugixml parsing the same packet and copying every attribute value into a std::string. Both
// report the peak of the heap they use (PeakBytes), counted by the program's allocation functions.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <pugixml.hpp>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/CdsBenchPacket.h"
#include "platform/ClientDataSet.h"

using namespace platform;
using cdsbench::kNames;
using cdsbench::PacketOf;

namespace {

// Bytes in use on the heap and their peak since the last ResetPeak.
size_t gLive = 0, gPeak = 0;
void* Counted(void* p) {
    if (!p) return p;
    gLive += malloc_usable_size(p);
    if (gLive > gPeak) gPeak = gLive;
    return p;
}
void Uncounted(void* p) {
    if (p) gLive -= malloc_usable_size(p);
}
[[gnu::noinline]] void* CountedMalloc(size_t n) {
    return Counted(std::malloc(n));
}
[[gnu::noinline]] void CountedFree(void* p) {
    Uncounted(p);
    std::free(p);
}
size_t ResetPeak() {
    gPeak = gLive;
    return gLive;
}
const bool kPugiCounted = [] {
    pugi::set_memory_management_functions(&CountedMalloc, &CountedFree);
    return true;
}();

// Keep freed memory in the process between iterations: on a virtual machine a first touch of a page costs
// far more than the work per row, and would be measured instead of the dataset. Set QO_BENCH_TRIM=1 to
// measure with the allocator's defaults.
const bool kKeepHeap = [] {
    if (const char* e = std::getenv("QO_BENCH_TRIM"); e && *e == '1') return false;
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

void BM_LoadAndWalk(benchmark::State& state) {
    const std::string& xml = PacketOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TClientDataSet ds;
        ds.SetXMLData(xml, "bench");
        size_t total = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            for (const char* n : kNames) total += ds.FieldByName(n).AsString().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadAndWalk)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// Load and walk of 100,000 rows, with the heap's peak.
void BM_CdsLoadAndWalk100k(benchmark::State& state) {
    const std::string& xml = PacketOf(100000);
    size_t peak = 0;
    for (auto _ : state) {
        const size_t base = ResetPeak();
        {
            TClientDataSet ds;
            ds.SetXMLData(xml, "bench");
            size_t total = 0;
            for (ds.First(); !ds.Eof(); ds.Next())
                for (const char* n : kNames) total += ds.FieldByName(n).AsString().size();
            benchmark::DoNotOptimize(total);
        }
        peak = std::max(peak, gPeak - base);
    }
    state.counters["PeakBytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_CdsLoadAndWalk100k)->Unit(benchmark::kMillisecond);

// The raw side: pugixml parses the same text (as the dataset asks it to) and every attribute value of
// every row is copied into a std::string.
void BM_PugiLoadAndWalk100k(benchmark::State& state) {
    const std::string& xml = PacketOf(100000);
    size_t peak = 0;
    for (auto _ : state) {
        const size_t base = ResetPeak();
        {
            pugi::xml_document doc;
            doc.load_buffer(xml.data(), xml.size(), pugi::parse_minimal | pugi::parse_escapes);
            size_t total = 0;
            for (auto row : doc.document_element().child("ROWDATA").children())
                for (auto a : row.attributes()) {
                    std::string v(a.value());
                    total += v.size();
                }
            benchmark::DoNotOptimize(total);
        }
        peak = std::max(peak, gPeak - base);
    }
    state.counters["PeakBytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_PugiLoadAndWalk100k)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    TClientDataSet ds;
    ds.SetXMLData(PacketOf(static_cast<int>(state.range(0))), "bench");
    for (auto _ : state) benchmark::DoNotOptimize(ds.XMLData());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Save)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FilterAndLocate(benchmark::State& state) {
    TClientDataSet ds;
    ds.SetXMLData(PacketOf(static_cast<int>(state.range(0))), "bench");
    ds.SetFilterOptions(foCaseInsensitive);
    for (auto _ : state) {
        ds.SetFiltered(false);
        ds.SetFilter("lower(Code) = 'c5' and Qty > 1000 or Name like 'item number 99999%'");
        ds.SetFiltered(true);
        benchmark::DoNotOptimize(ds.RecordCount());
        benchmark::DoNotOptimize(ds.Locate("Name", "ITEM NUMBER 99999", loCaseInsensitive | loPartialKey));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilterAndLocate)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Every allocation of the program is counted (see ResetPeak).
void* operator new(size_t n) {
    if (void* p = CountedMalloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
    CountedFree(p);
}

QO_BENCH_RATIOS({"BM_CdsLoadAndWalk100k", "BM_PugiLoadAndWalk100k"})
