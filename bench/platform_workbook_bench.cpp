// Growth of reading an .xlsx sheet of 10 columns over 25,000 / 50,000 / 100,000 rows, beside the raw
// libraries on the same file (libzip unpacking the sheet part, pugixml parsing it and walking its cells).
// The counter "ratio" (ours / raw) stays flat and "us_per_row" stays level when the reading grows
// linearly with rows.
#include <benchmark/benchmark.h>
#include <zip.h>
#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/Concat.h"
#include "platform/Workbook.h"

using namespace platform;

namespace {

std::string Book(int rows) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qo_bench_sheet_" + std::to_string(rows) + ".xlsx"))
            .string();
    // The name carries only the row count, so a file left by an earlier run is used as it is.
    // After changing what is written below, delete the old files or change the name.
    if (std::filesystem::exists(path)) return path;
    TWorkbookWriter w(path);
    const int s = w.AddSheet("Data");
    for (int c = 0; c < 10; ++c) w.WriteText(s, 0, c, "col" + std::to_string(c));
    // Row 0 holds the captions, so the data runs from 1 to rows inclusive.
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < 10; ++c) {
            // Odd columns are numbers and even ones texts: row 5001 gives 50011 in column 1 and
            // "t1_2" in column 2. Texts repeat after 5,000 rows, so all three sizes hold the same
            // 25,000 distinct texts.
            if (c % 2)
                w.WriteNumber(s, r, c, r * 10.0 + c);
            else
                w.WriteText(s, r, c, Concat("t", std::to_string(r % 5000), "_", std::to_string(c)));
        }
    w.Close();
    return path;
}

size_t RawRead(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    zip_file_t* f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
    std::string bytes;
    char buf[65536];
    // zip_fread gives 0 at the end and a negative number on failure; both end the loop.
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
    zip_fclose(f);
    zip_discard(z);
    pugi::xml_document doc;
    doc.load_buffer(bytes.data(), bytes.size());
    size_t cells = 0;
    for (const auto& row : doc.document_element().child("sheetData").children("row"))
        for (const auto& c : row.children("c")) cells += c.child("v").text().get()[0] != 0;
    return cells;
}

void BM_ReadXlsxSheet(benchmark::State& state) {
    const std::string path = Book(static_cast<int>(state.range(0)));
    using Clock = std::chrono::steady_clock;
    double ours = 0, raw = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        TWorkbookReader r(path);
        TClientDataSet ds;
        r.ReadSheet("Data", ds);
        benchmark::DoNotOptimize(ds.RecordCount());
        const auto t1 = Clock::now();
        // The raw read runs in the same iteration, so both sides meet similar machine conditions.
        // r and ds are released after t2, outside both spans.
        benchmark::DoNotOptimize(RawRead(path));
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
        // Only our span is reported. This works together with UseManualTime in the registration;
        // without it the raw read would count too.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ratio"] = raw > 0 ? ours / raw : 0;
    // Seconds summed over all iterations become microseconds per row: 0.5 s over 2 iterations of
    // 100,000 rows gives 2.5.
    state.counters["us_per_row"] =
        ours / static_cast<double>(state.iterations()) * 1e6 / static_cast<double>(state.range(0));
}
BENCHMARK(BM_ReadXlsxSheet)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so no other source linked into this program may define one.
BENCHMARK_MAIN();
