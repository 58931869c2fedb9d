// Growth of the export writers over 25,000 / 50,000 / 100,000 records of 5 values: the delimited text
// beside one raw pass that writes the same bytes, and the workbook beside raw libxlsxwriter calls writing
// the same cells. The counter "ratio" (ours / raw) stays flat and "us_per_row" stays level when the
// export grows linearly with rows.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dataexchange/uDataExport.h"
#include "platform/Concat.h"

namespace {

// Builds the same rows on every call, so runs can be compared. Row 7 is "D7", "name 7", "21",
// "12.50" and an empty value; the last column is empty in rows 0, 7, 14 and so on, which exercises
// the writers' handling of blanks. Names repeat after 977 rows, while the first column stays
// unique.
TExportData::TRows Records(int n) {
    TExportData::TRows rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({platform::Concat("D", std::to_string(i)),
                        platform::Concat("name ", std::to_string(i % 977)), std::to_string(i * 3), "12.50",
                        i % 7 ? "x" : ""});
    return rows;
}

std::string Temp(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Gathers the whole text in memory and writes it once. Row 0 becomes "D0","name 0","0","12.50"," "
// with an empty value written as one space. Quotes inside values are not doubled, which holds
// because Records makes none.
void RawCsv(const TExportData::TRows& rows, const std::string& path) {
    std::string text;
    for (const auto& r : rows) {
        for (size_t c = 0; c < r.size(); ++c) {
            if (c) text += ',';
            text += '"';
            text += r[c].empty() ? " " : r[c];
            text += '"';
        }
        text += "\r\n";
    }
    // Binary mode keeps the "\r\n" line ends exactly as built on any platform.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void RawXlsx(const TExportData::TRows& rows, const std::string& path) {
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& v = rows[r][c];
            // These are the two columns Records fills with numbers. std::stod throws on text that
            // is not a number, so this test must change together with the column order there.
            if (c == 2 || c == 3)
                worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), std::stod(v),
                                       nullptr);
            else
                worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                       v.empty() ? " " : v.c_str(), nullptr);
        }
    // Closing is what assembles and writes the file and frees the workbook, so it belongs inside
    // the timed raw pass.
    workbook_close(wb);
}

// Runs both writers back to back in each iteration, so that a slow spell of the machine tends to
// touch both sums and disturbs the ratio less.
template <class Ours, class Raw>
void Compare(benchmark::State& state, Ours ours, Raw raw) {
    using Clock = std::chrono::steady_clock;
    double a = 0, b = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        raw();
        const auto t2 = Clock::now();
        a += std::chrono::duration<double>(t1 - t0).count();
        b += std::chrono::duration<double>(t2 - t1).count();
        // Only our writer's time is reported as the iteration time, so a benchmark using this
        // function must be registered with UseManualTime. The raw time shows up through the ratio
        // alone.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ratio"] = b > 0 ? a / b : 0;
    // Total seconds become microseconds per row: 2 s over 4 iterations of 50,000 rows is 0.5 s an
    // iteration, or 10 us a row.
    state.counters["us_per_row"] =
        a / static_cast<double>(state.iterations()) * 1e6 / static_cast<double>(state.range(0));
}

void BM_ExportCsv(benchmark::State& state) {
    // The rows are built before the loop and shared by both writers, so making them is never
    // timed.
    const TExportData::TRows rows = Records(static_cast<int>(state.range(0)));
    TExportData e;
    e.Expfile = Temp("qo_bench_export.csv");
    e.Qcsv = "yes";
    Compare(
        state, [&] { e.DbtoCsvExport(rows); }, [&] { RawCsv(rows, Temp("qo_bench_raw.csv")); });
}
BENCHMARK(BM_ExportCsv)->Arg(25000)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExportXlsx(benchmark::State& state) {
    const TExportData::TRows rows = Records(static_cast<int>(state.range(0)));
    TExportData e;
    e.Expfile = Temp("qo_bench_export.xlsx");
    Compare(
        state, [&] { e.DbtoExcelExport(rows); }, [&] { RawXlsx(rows, Temp("qo_bench_raw.xlsx")); });
}
BENCHMARK(BM_ExportXlsx)->Arg(25000)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
