// Word templates filled by the Word print engine: the input's first line sets the fill ("g" auto-grow,
// "h" table 1 is the page-head table, "n" grids start on a new page, digits the grid tables (none: table
// 1), each "+" one more record), the rest is the template: a line with "|" is a table row of those cells
// (a leading "!" makes the row 400 twips high, exact), "=" ends a table, any other line is a paragraph.
// The page holds ten such rows. The field list has item, amount (totalled), a note whose value holds a
// marker, and docno. Every fill ends, in success or a failure, within the engine's bound on passes, and a
// filled document has no more rows than its records can account for.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "platform/XmlText.h"
#include "platform/Zip.h"
#include "printing/uMSWord.h"

namespace {

std::string Cell(const std::string& text) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"2400\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t "
           "xml:space=\"preserve\">" +
           platform::EscapeXml(text) + "</w:t></w:r></w:p></w:tc>";
}

int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> lines =
        platform::SplitString(std::string(reinterpret_cast<const char*>(data), size), "\n");
    const std::string flags = lines.empty() ? "" : lines.front();
    if (!lines.empty()) lines.erase(lines.begin());

    std::string body;
    bool inTable = false;
    int templateRows = 0;
    for (const std::string& l : lines) {
        const bool row = l.find('|') != std::string::npos;
        if (inTable && !row) body += "</w:tbl>", inTable = false;
        if (row) {
            if (!inTable)
                body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>", inTable = true;
            const bool exact = !l.empty() && l[0] == '!';
            body += "<w:tr>";
            if (exact) body += "<w:trPr><w:trHeight w:val=\"400\" w:hRule=\"exact\"/></w:trPr>";
            for (const std::string& c : platform::SplitString(exact ? l.substr(1) : l, "|")) body += Cell(c);
            body += "</w:tr>";
            ++templateRows;
        } else if (l != "=") {
            body += "<w:p><w:r><w:t xml:space=\"preserve\">" + platform::EscapeXml(l) + "</w:t></w:r></w:p>";
        }
    }
    if (inTable) body += "</w:tbl>";
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body +
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"6000\"/><w:pgMar w:top=\"1000\" w:right=\"1440\" "
        "w:bottom=\"1000\" w:left=\"1440\"/></w:sectPr></w:body></w:document>";

    platform::TTempFolder dir;
    const std::string templ = dir / "template.docx";
    platform::WriteZipEntries(templ, {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", xml}});

    std::string grids;
    for (const char c : flags)
        if (c >= '1' && c <= '9') grids += (grids.empty() ? "" : ",") + std::string(1, c);
    if (grids.empty()) grids = "1";
    const int records = 1 + std::min(40, Count(flags, "+"));
    TMSWord w;
    w.AutoGrow = flags.find('g') != std::string::npos;
    w.GridTables = grids;
    if (flags.find('h') != std::string::npos) w.PageHeadTable = "1";
    if (flags.find('n') != std::string::npos) w.StartGridTablesNewPage = grids;
    w.AddToList("docno", 1, "c", "D1", 0);
    for (int k = 1; k <= records; ++k) {
        w.AddToList("item", k, "c", "item " + std::to_string(k), 0);
        w.AddToList("amount", k, "n", std::to_string(k), 0);
        w.AddToList("note", k, "c", "see ~item", 0);
    }
    w.SaveFile = dir / "out.docx";
    w.FillDoc(templ, false);
    if (!w.PrintJobException.empty() || !platform::FileExists(w.SaveFile)) return 0;
    // Every data row takes a record of its table, each page or pass copies the template at most once.
    std::string out;
    for (const auto& [name, bytes] : platform::ReadZipEntries(platform::ReadFileBytes(w.SaveFile)))
        if (name == "word/document.xml") out = bytes;
    const int rows = Count(out, "<w:tr>") + Count(out, "<w:tr ");
    if (rows > (templateRows + 2) * (4 * records + 8)) std::abort();
    return 0;
}
