// Print formats stored as formatted text, run through the page engine of the print field store: the
// input's first line sets the engine ("g" AutoGrow, "s" AutoSize, "d" a DOS print format, "1" one table
// at a time, "r" grouping by region), the rest is the template, filled from a fixed field list (single
// fields, a table of rows with a long text that wraps, repeated regions, totalled numbers). No input
// crashes the engine or makes it repeat for ever; it sends no more lines than its passes can account for.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "fuzz/FormulaFuzzSession.h"
#include "platform/Strings.h"
#include "printing/UDocObject.h"
#include "printing/UDosPrintDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    static TFormulaFuzzSession session(true, true);
    TDBManager& dbm = session.dbm;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = platform::SplitString(text, "\n");
    const std::string flags = lines.empty() ? "" : lines.front();
    if (!lines.empty()) lines.erase(lines.begin());

    Tprintdocument doc;
    doc.qopro = session.provider.get();
    doc.AutoGrow = flags.find('g') != std::string::npos;
    doc.AutoSize = flags.find('s') != std::string::npos;
    doc.DosPrint = flags.find('d') != std::string::npos;
    doc.SingleTablePrint = flags.find('1') != std::string::npos;
    doc.Print = true;  // no text file
    if (flags.find('r') != std::string::npos) doc.SetDocColDef({{"GROUP", "region"}, {"NOREPEAT", "note"}});
    doc.sumlist = {"qty"};
    doc.PR = std::make_unique<TDosPrintDoc>(&dbm);
    doc.Notify = [](const std::string&) {};
    const int rows = 6;
    try {
        doc.AddToList(1, "title", "c", 10, 0, "Sales, Q4 of the year", 1, false);
        doc.AddToList(1, "total", "n", 8, 2, "12.5", 1, false);
        for (int r = 1; r <= rows; ++r) {
            doc.AddToList(2, "s.no", "n", 4, 0, std::to_string(r), r, true);
            doc.AddToList(2, "region", "ct", 8, 0, r % 2 ? "North" : "south, far away region", r, true);
            doc.AddToList(2, "qty", "nT", 6, 0, std::to_string(r * 7), r, true);
            doc.AddToList(2, "note", "c", 6, 0, r % 3 ? "null" : "same", r, true);
            doc.AddToList(3, "code", "n", 5, 0, std::to_string(r), r, true);
        }
        for (const std::string& l : lines) doc.TmpRichEdit.emplace_back(l);
        doc.PrepareDoc();
    } catch (const std::exception&) {
        // a value that does not convert ends the engine with its error
    }
    // Each pass prints at least one row (else the engine ends): at most rows after wrapping + 3 passes,
    // each sending the template's lines with every table grown to its rows.
    const size_t rowsAfterWrap = 8 * rows;
    const size_t bound = (lines.size() + 4) * (rowsAfterWrap + 4) * (rowsAfterWrap + 3) + 8;
    if (doc.lstTemp.size() > bound) std::abort();
    return 0;
}
