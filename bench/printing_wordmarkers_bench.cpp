// Filling a Word template whose one paragraph holds N field markers: the Word print engine's fill (the
// fixed layout, and the auto-grow road, which asks the page of every marker) beside a plain replace over
// the template's document.xml (each "~name" looked up in a table of values, the package read and written
// again). 1,000, 4,000 and 16,000 markers, all in one run or each in a run of its own; the growth ratios
// show how the fill scales with the paragraph (16 times the markers should cost well under 20 times).
#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "platform/Concat.h"
#include "platform/Files.h"
#include "platform/TempFolder.h"
#include "platform/Zip.h"
#include "printing/uMSWord.h"

namespace {

const char* const kMain = "word/document.xml";

std::string Name(int k) {
    return platform::Concat("f", std::to_string(k));
}

std::string Value(int k) {
    return "value " + std::to_string(k * 7);
}

// A heading and one paragraph of `markers` markers, each followed by a few words; in one run, or each
// marker with its words in a run of its own.
std::string TemplateFile(const platform::TTempFolder& dir, int markers, bool ownRuns) {
    std::string para = "<w:p>";
    if (!ownRuns) para += "<w:r><w:t xml:space=\"preserve\">";
    for (int k = 1; k <= markers; ++k) {
        if (ownRuns) para += "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">";
        para += platform::Concat("~", Name(k), " is due, ");
        if (ownRuns) para += "</w:t></w:r>";
    }
    if (!ownRuns) para += "</w:t></w:r>";
    para += "</w:p>";
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:r><w:t>Statement</w:t></w:r></w:p>" +
        para + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
    const std::string path = dir / "template.docx";
    platform::WriteZipEntries(path, {{"[Content_Types].xml", "<Types/>"}, {kMain, xml}});
    return path;
}

std::string MainPart(const std::string& docx) {
    for (const auto& [name, bytes] : platform::ReadZipEntries(platform::ReadFileBytes(docx)))
        if (name == kMain) return bytes;
    return {};
}

// Every marker replaced, the last one's value there.
void CheckFilled(benchmark::State& state, const std::string& docx, int markers) {
    const std::string xml = MainPart(docx);
    if (xml.find('~') != std::string::npos) state.SkipWithError("a marker is left");
    if (xml.find(Value(markers) + " is due") == std::string::npos) state.SkipWithError("a value is missing");
}

void WordMarkers(benchmark::State& state, bool ownRuns, bool autoGrow) {
    platform::TTempFolder dir;
    const int markers = static_cast<int>(state.range(0));
    const std::string templ = TemplateFile(dir, markers, ownRuns);
    for (auto _ : state) {
        TMSWord w;
        for (int k = 1; k <= markers; ++k) w.AddToList(Name(k), 1, "c", Value(k), 0);
        w.AutoGrow = autoGrow;
        w.SaveFile = dir / "out.docx";
        w.FillDoc(templ, false);
        if (!w.PrintJobException.empty()) state.SkipWithError(w.PrintJobException.c_str());
    }
    CheckFilled(state, dir / "out.docx", markers);
    state.SetItemsProcessed(state.iterations() * markers);
}

void BM_WordMarkersOneRun(benchmark::State& state) {
    WordMarkers(state, false, false);
}

void BM_WordMarkersOwnRuns(benchmark::State& state) {
    WordMarkers(state, true, false);
}

void BM_WordMarkersAutoGrow(benchmark::State& state) {
    WordMarkers(state, true, true);
}

// What a user would write instead: document.xml read from the package, every "~name" replaced by its value
// in one pass (the name ends where letters and digits end), the package written again.
void BM_RawMarkers(benchmark::State& state) {
    platform::TTempFolder dir;
    const int markers = static_cast<int>(state.range(0));
    const std::string templ = TemplateFile(dir, markers, true);
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> values;
        for (int k = 1; k <= markers; ++k) values.emplace(Name(k), Value(k));
        std::vector<std::pair<std::string, std::string>> parts =
            platform::ReadZipEntries(platform::ReadFileBytes(templ));
        for (auto& [name, bytes] : parts) {
            if (name != kMain) continue;
            std::string out;
            out.reserve(bytes.size() * 2);
            size_t from = 0;
            for (size_t at = bytes.find('~'); at != std::string::npos; at = bytes.find('~', from)) {
                size_t end = at + 1;
                while (end < bytes.size() && std::isalnum(static_cast<unsigned char>(bytes[end]))) ++end;
                out.append(bytes, from, at - from);
                const auto v = values.find(bytes.substr(at + 1, end - at - 1));
                out += v == values.end() ? bytes.substr(at, end - at) : v->second;
                from = end;
            }
            out.append(bytes, from, std::string::npos);
            bytes = std::move(out);
        }
        platform::WriteZipEntries(dir / "raw.docx", parts);
    }
    CheckFilled(state, dir / "raw.docx", markers);
    state.SetItemsProcessed(state.iterations() * markers);
}

}  // namespace

BENCHMARK(BM_WordMarkersOneRun)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordMarkersOwnRuns)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordMarkersAutoGrow)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawMarkers)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

QO_BENCH_RATIOS({"BM_WordMarkersOneRun/4000", "BM_WordMarkersOneRun/1000"},
                {"BM_WordMarkersOneRun/16000", "BM_WordMarkersOneRun/1000"},
                {"BM_WordMarkersOwnRuns/4000", "BM_WordMarkersOwnRuns/1000"},
                {"BM_WordMarkersOwnRuns/16000", "BM_WordMarkersOwnRuns/1000"},
                {"BM_WordMarkersAutoGrow/4000", "BM_WordMarkersAutoGrow/1000"},
                {"BM_WordMarkersAutoGrow/16000", "BM_WordMarkersAutoGrow/1000"},
                {"BM_RawMarkers/16000", "BM_RawMarkers/1000"},
                {"BM_WordMarkersOwnRuns/16000", "BM_RawMarkers/16000"},
                {"BM_WordMarkersOneRun/16000", "BM_RawMarkers/16000"})
