// Text print templates (files an installation writes) composed over a fixed record: the first line sets
// the layout ("g" flowing pages, "s" dropped empty slots, "p" raw printer mode, then the lines per
// page), the rest is the template. Every composition ends, with output bounded by the template, the
// record's rows and the page count.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/PlaceholderFuzzForm.h"
#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "printing/uDosObject.h"
#include "transactions/uStoreData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32 * 1024) return 0;
    static TFormulaFuzzSession session(true, true);
    static TStructDef def(*session.provider, "f", "", "",
                          platform::TXMLDocument::FromXML(fuzzforms::kPlaceholderForm));
    TFuzzInput in(data, size);
    const std::string settings = in.Line();
    TStoreData sd(&def, "f");
    sd.SubmitValue("docno", 1, "INV/1 a longer value that wraps in narrow tokens", "", 0, 0, 0);
    sd.SubmitValue("num", 1, "12.5", "", 0, 0, 0);
    for (int row = 1; row <= 5; ++row) {
        sd.SubmitValue("item", row, "item " + std::to_string(row), "", 0, 0, 0);
        sd.SubmitValue("qty", row, std::to_string(row * 2), "", 0, 0, 0);
    }
    TDosObject d;
    d.StoreData = &sd;
    d.StartPath = session.dir.path().string() + "/";
    d.pCDSList.push_back(
        TDosDataSource{{"amount", "name"}, {"n", "c"}, {{"1.5", "a"}, {"2", "b b b"}, {"3", ""}}});
    d.AutoGrow = platform::ContainsStr(settings, "g");
    d.AutoSize = platform::ContainsStr(settings, "s");
    d.PrintMode = platform::ContainsStr(settings, "p");
    std::string digits;
    for (char c : settings)
        if (c >= '0' && c <= '9' && digits.size() < 3) digits += c;
    d.LinesPerPage = digits;
    const std::string text = in.Rest();
    TDosObject::AddNewLines(text, d.FormatLines);
    try {
        d.PrepareDoc();
    } catch (const std::exception&) {
        // a number that does not convert, a missing column or source ends the composition, as for the caller
        return 0;
    }
    // Pages: at most the most rows of a table (5) over one slot each; per page at most every template line
    // wrapped into the longest value's lines, plus the page's own lines.
    const size_t bound = 6 * (d.FormatLines.size() * 16 + 16) * (d.FormatLines.size() + 2);
    if (d.PrintString.size() > bound) std::abort();
    if (d.Text().find("&totalpages") != std::string::npos && d.AutoGrow &&
        !platform::ContainsStr(text, "&totalpages"))
        std::abort();
    return 0;
}
