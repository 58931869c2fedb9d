// Filling grid rows into a DOCX template: the Word print engine (auto-grow table, layout estimate, the
// package read and written again) beside libzip and pugixml writing the same rows into document.xml
// directly. Sizes 10, 100 and 1,000 show how the fill grows with the rows, 8k to 64k rows (a table of
// thousands of pages, one pass each) that its time per row stays flat, also with a total row or a
// running total in every row; a template with text after the table shows what that text costs the fill.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "platform/Files.h"
#include "platform/TempFolder.h"
#include "platform/Zip.h"
#include "printing/uMSWord.h"

namespace {

const char* const kMain = "word/document.xml";

std::string Cell(const std::string& text) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"2400\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:tc>";
}

// Where the amount's running total stands: nowhere, in a row of its own under the template row, or in
// the template row itself (each row shows the total through it).
enum class Total { None, OwnRow, EachRow };

// A heading, and a table of a heading row and a template row (and the total); after it `after`
// paragraphs of a few lines each (terms, a signature).
std::string TemplateFile(const platform::TTempFolder& dir, int after = 0, Total total = Total::None) {
    std::string body =
        "<w:p><w:r><w:t>Lines</w:t></w:r></w:p><w:tbl><w:tblGrid><w:gridCol w:w=\"2400\"/><w:gridCol "
        "w:w=\"2400\"/></w:tblGrid><w:tr>" +
        Cell("Item") + Cell("Amount") + "</w:tr><w:tr>" + Cell("~item") +
        Cell(total == Total::EachRow ? "~#amount" : "~amount") + "</w:tr>" +
        (total == Total::OwnRow ? "<w:tr>" + Cell("Total") + Cell("~#amount") + "</w:tr>" : "") + "</w:tbl>";
    for (int i = 1; i <= after; ++i)
        body +=
            "<w:p><w:r><w:t>Term " + std::to_string(i) +
            ": the goods remain ours until paid in full, and any claim is to be made in writing within "
            "eight days of delivery, quoting the invoice number and the line concerned.</w:t></w:r></w:p>";
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
    const std::string path = dir / "template.docx";
    platform::WriteZipEntries(path, {{"[Content_Types].xml", "<Types/>"}, {kMain, xml}});
    return path;
}

std::string Item(int k) {
    return "item " + std::to_string(k);
}

void WordFill(benchmark::State& state, int after, Total total = Total::None) {
    platform::TTempFolder dir;
    const std::string templ = TemplateFile(dir, after, total);
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TMSWord w;
        for (int k = 1; k <= rows; ++k) {
            w.AddToList("item", k, "c", Item(k), 0);
            w.AddToList("amount", k, "n", std::to_string(k), 0);
        }
        w.AutoGrow = true;
        w.GridTables = '1';
        w.SaveFile = dir / "out.docx";
        w.FillDoc(templ, false);
        if (!w.PrintJobException.empty()) state.SkipWithError(w.PrintJobException.c_str());
    }
    // The document holds the heading row and every data row.
    std::string xml;
    for (const auto& [name, bytes] : platform::ReadZipEntries(platform::ReadFileBytes(dir / "out.docx")))
        if (name == kMain) xml = bytes;
    int found = 0;
    for (size_t at = xml.find("<w:tr>"); at != std::string::npos; at = xml.find("<w:tr>", at + 1)) ++found;
    if (found != rows + 1 + (total == Total::OwnRow ? 1 : 0))
        state.SkipWithError(("rows in the document: " + std::to_string(found)).c_str());
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_WordFill(benchmark::State& state) {
    WordFill(state, 0);
}

// Thirty paragraphs after the table: the page check of each new row lays out no further than the table.
void BM_WordFillAfterText(benchmark::State& state) {
    WordFill(state, 30);
}

// With a total row under the template row: the total is written once a page.
void BM_WordFillTotal(benchmark::State& state) {
    WordFill(state, 0, Total::OwnRow);
}

// With the running total in the template row: every row writes its total, a sum looked up.
void BM_WordFillRunningTotal(benchmark::State& state) {
    WordFill(state, 0, Total::EachRow);
}

// The same document.xml written by hand: the template row cloned per row with its texts set.
void BM_RawDocx(benchmark::State& state) {
    platform::TTempFolder dir;
    const std::string templ = TemplateFile(dir);
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::pair<std::string, std::string>> parts =
            platform::ReadZipEntries(platform::ReadFileBytes(templ));
        for (auto& [name, bytes] : parts) {
            if (name != kMain) continue;
            pugi::xml_document doc;
            doc.load_buffer(bytes.data(), bytes.size());
            pugi::xml_node table = doc.child("w:document").child("w:body").child("w:tbl");
            pugi::xml_node model = table.last_child();
            for (int k = 1; k <= rows; ++k) {
                pugi::xml_node row = table.insert_copy_before(model, model);
                int c = 0;
                for (const pugi::xpath_node& t : row.select_nodes(".//w:t"))
                    t.node().text().set((c++ == 0 ? Item(k) : std::to_string(k)).c_str());
            }
            table.remove_child(model);
            struct Writer : pugi::xml_writer {
                std::string out;
                void write(const void* data, size_t size) override {
                    out.append(static_cast<const char*>(data), size);
                }
            } writer;
            doc.save(writer, "", pugi::format_raw);
            bytes = writer.out;
        }
        platform::WriteZipEntries(dir / "raw.docx", parts);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

BENCHMARK(BM_WordFill)
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordFillTotal)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordFillRunningTotal)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordFillAfterText)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDocx)->Arg(500)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);

// Per row: 16k, 32k and 64k rows against 8k (1.00 is flat), and the engine against the raw writer.
QO_BENCH_RATIOS({"BM_WordFill/500", "BM_RawDocx/500"}, {"BM_WordFill/100", "BM_WordFill/10", 10},
                {"BM_WordFill/1000", "BM_WordFill/100", 10}, {"BM_WordFillAfterText/500", "BM_WordFill/500"},
                {"BM_WordFill/16384", "BM_WordFill/8192", 2}, {"BM_WordFill/32768", "BM_WordFill/8192", 4},
                {"BM_WordFill/65536", "BM_WordFill/8192", 8}, {"BM_RawDocx/65536", "BM_RawDocx/8192", 8},
                {"BM_WordFillTotal/65536", "BM_WordFillTotal/8192", 8},
                {"BM_WordFillRunningTotal/65536", "BM_WordFillRunningTotal/8192", 8},
                {"BM_WordFill/8192", "BM_RawDocx/8192"}, {"BM_WordFill/65536", "BM_RawDocx/65536"})
