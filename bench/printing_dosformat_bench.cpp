// The DOS print-format printer side by side with a plain stream: N composed lines of a format (page
// header and footer, table header and footer, report footer, a command block for page events, a page
// length of 66) go through TDosPrintDoc into its print file, against writing the same bytes, made once
// beforehand, with std::ofstream. Prints the ratio at 10,000 lines and the per-line ratios between
// 1,000, 10,000 and 100,000 lines (linear: about 1).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/TempFolder.h"
#include "printing/UDosPrintDoc.h"

namespace {

const std::vector<std::string> kCommands = {"{commandstart}", "<pagestart>", "#27 #64",
                                            "<pageend>",      "#27 #70",     "{commandend}"};

std::vector<std::string> Document(int rows) {
    std::vector<std::string> d = {"</LINESPERPAGE 66, z18>",
                                  "</PHSTART>",
                                  "ACME STORES                      Stock list",
                                  "</PHEND>",
                                  "</PFSTART>",
                                  "  -- continued --",
                                  "</PFEND>",
                                  "</PAGENO>",
                                  "</THSTART>",
                                  "Item            Qty      Price      Amount",
                                  "</THEND>",
                                  "</TFSTART>",
                                  "  carried forward",
                                  "</TFEND>",
                                  "</RFSTART>",
                                  "End of the stock list",
                                  "</RFEND>",
                                  "</TABLESTART>"};
    for (int i = 0; i < rows; ++i)
        d.push_back("Bolt " + std::to_string(i) + "          " + std::to_string(i % 97) +
                    "      12.50      " + std::to_string(i * 12.5));
    d.push_back("</TABLEEND>");
    d.push_back("</ENDOFFILE>");
    return d;
}

struct Bed {
    Bed() : dbm(dir.Path()) {
        dbm.gf->StartPath = dir.Path() + "/";
        dbm.gf->IsService = true;
    }
    // The print file of the document through the printer.
    std::string Print(const std::vector<std::string>& lines) {
        TDosPrintDoc doc(&dbm);
        doc.DosPrintFile = dir / "pages.txt";
        doc.Commands = kCommands;
        doc.ProcessCommand("<reportstart>");
        for (const std::string& l : lines) doc.PrintString(l);
        doc.ProcessCommand("<reportend>");
        doc.StartPrint();
        return doc.DosPrintFile;
    }
    platform::TTempFolder dir;
    TDBManager dbm;
};

void BM_DosPrintDoc(benchmark::State& state) {
    Bed bed;
    const std::vector<std::string> lines = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(bed.Print(lines));
}

void BM_PlainStream(benchmark::State& state) {
    Bed bed;
    const std::vector<std::string> lines = Document(static_cast<int>(state.range(0)));
    // The same bytes, split into the lines the printer wrote.
    const std::string golden = platform::ReadFileBytes(bed.Print(lines));
    std::vector<std::string> out;
    for (size_t from = 0; from < golden.size();) {
        const size_t end = golden.find("\r\n", from);
        out.push_back(golden.substr(from, end - from));
        from = end + 2;
    }
    const std::string path = bed.dir / "plain.txt";
    for (auto _ : state) {
        std::ofstream f(path, std::ios::binary);
        for (const std::string& l : out) f << l << "\r\n";
    }
    if (platform::ReadFileBytes(path) != golden) state.SkipWithError("the plain stream wrote other bytes");
}

BENCHMARK(BM_DosPrintDoc)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStream)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_DosPrintDoc/10000", "BM_PlainStream/10000"},
                {"BM_DosPrintDoc/10000", "BM_DosPrintDoc/1000", 10},
                {"BM_DosPrintDoc/100000", "BM_DosPrintDoc/10000", 10})
