// The result lines of PDF print formats and the wrapping of their cells, over a recording canvas: any text
// wraps at any width (from 0) into lines each closed by "~"; any result, title and foot lines, read by the
// value look-ups and printed by a grid piece, give texts or raise, never more.
//
// Input: a byte for the width, a byte for the font size, a byte for the face and the title rows, a line of
// text to wrap, a line of grid attributes (cols, colnames and heading separated by "|"), then result lines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "platform/Canvas.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "printing/uPDFPrint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const int width = in.Byte(), fontSize = in.Byte() % 40, choice = in.Byte();
    const std::string text = in.Line(), grid = in.Line(), lines = in.Rest();
    static TFormulaFuzzSession session(true, true);
    TPDFPrint p(&session.dbm);
    p.NewCanvas = [](const std::string&) { return std::make_unique<platform::TRecordingCanvas>(); };

    static const char* const kFaces[] = {"fnArial", "fnFixedWidth", "fnTimesRoman", "Other"};
    const std::string wrapped = p.WrapCellText(text, kFaces[choice % 4], width, fontSize);
    if (text.empty() != wrapped.empty()) abort();
    if (!wrapped.empty() && wrapped.back() != '~') abort();

    // The look-ups over result lines.
    const std::vector<std::string> all = platform::SplitString(lines, "\n");
    for (const std::string& l : all) {
        p.FromSQLResultSet->Add(l);
        p.FromSQLGridResultSet.push_back(p.FromSQLResultSet->Count() - 1);
    }
    p.title_rows = (choice >> 2) % 3;
    const std::vector<std::string> parts = platform::SplitString(grid, "|");
    const std::string names = parts.size() > 1 ? parts[1] : std::string("item,qty,");
    for (int row = -1; row <= p.GridLineCount() + p.title_rows; ++row) {
        p.IsRecordStart(row);
        for (const std::string& name : platform::SplitString(names, ",")) p.GetGridValue(name, row);
    }
    for (const std::string& name : platform::SplitString(names, ",")) {
        p.GetSQLValue(name);
        p.GetSQLValueOfSource(name, "items");
        try {
            p.GetColumnTotal(name, "items");
        } catch (const std::exception&) {
        }
    }

    // A data-source grid printed from the lines, its titles prepared from the heading.
    try {
        p.PDFXML = platform::TXMLDocument::FromXML(
            "<pdf><page><controls height=\"700\"><g><grid name=\"g\" type=\"grid\" left=\"0\" top=\"0\" "
            "height=\"9\" datasource=\"items\" rowheight=\"12\" startrow=\"0\" "
            "showg=\"true\"/></g></controls>"
            "</page></pdf>");
        p.enode = p.PDFXML.DocumentElement();
        platform::TXMLNode g = p.enode.FindNode("page").FindNode("controls").FirstChild().FirstChild();
        g.SetAttribute("cols", parts.empty() ? std::string("2") : parts[0]);
        g.SetAttribute("colnames", names);
        g.SetAttribute("heading", parts.size() > 2 ? parts[2] : std::string("Item,Qty,"));
        g.SetAttribute("colwidths", parts.size() > 3 ? parts[3] : std::string("30,40,"));
        g.SetAttribute("fontsize", std::to_string(fontSize));
        g.SetAttribute("rows", std::to_string(all.size() % 50 + 1));
        g.SetAttribute("trcount", std::to_string(p.title_rows));
        p.PrepareGridTitles("items");
        for (const std::string& l : all) p.grid_titles.Add(l);
        p.grid_foot.Add(text);
        p.pgcount = 1;
        pdfpack::TPRPage& page = p.AOwner->AddPage("Page_1", 596, 842);
        p.active_pnl = &page.AddBand("Page_1_pnl_2");
        p.CreateControl(*p.active_pnl, g);
        platform::TRecordingCanvas canvas;
        page.Print(canvas);
    } catch (const std::exception&) {
    }
    return 0;
}
