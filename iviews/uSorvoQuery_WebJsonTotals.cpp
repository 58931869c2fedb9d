// The rows of the web JSON result that are not data rows: the blank rows, the heading row that opens a
// subtotal level, the footer row that closes it with the level's totals (or, with totals on top, moves
// them onto the level's heading row), the headings before the first data row, the advanced lines and the
// grand-total row. Heading rows of levels with totals on top are remembered in headrows as "level=rowno".
#include "iviews/uSorvoQuery.h"

#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/ValueLists.h"
#include "models/ViewCodes.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The level part of a headrows entry.
std::string HeadRowLevel(const std::string& entry) {
    const size_t eq = entry.find('=');
    return eq == std::string::npos ? entry : entry.substr(0, eq);
}

}  // namespace

void TSorvoQuery::WriteTotalOnTopRowsJSON(int level) {
    TSorvoQuery::PrintSubTotals(level);
}

void TSorvoQuery::DeleteLastHeadRow(int level) {
    const std::string key = IntToStr(level);
    for (int i = headrows.Count() - 1; i >= 0; --i) {
        if (HeadRowLevel(headrows[i]) != key) continue;
        headrows.Delete(i);
        return;
    }
}

TJSONTree& TSorvoQuery::WebBlankRow() {
    TJSONTree& row = NewJsonRow();
    if (!gf().DisplayTotRows) {
        row.Add("qorowtype", "emptyrow");
        for (const auto& col : Cols) row.Add(col->columnname, std::string());
    }
    return row;
}

void TSorvoQuery::WriteWebHeadingRow(int level, const std::string& caption) {
    TJSONTree& row = NewJsonRow();
    JsonObj1 = &row;
    row.Add("qorowtype", "subhead");
    if (totalontop) headrows.Add(IntToStr(level) + "=" + IntToStr(xmlrow));
    const std::string captionColumn =
        GetParentVarValue(LowerCase(Code(XTotal, viewcode::kTotalCaptionColumn)));
    for (const auto& col : Cols)
        row.Add(col->columnname, col->columnname == captionColumn ? caption : std::string());
    ++xmlrow;
}

// "qop__color" of a heading (kTotalHeaderCaption) or footer (kTotalFooterCaption) row from its caption's
// fcolor attribute.
void TSorvoQuery::SetWebRowColour(TJSONTree* row, const char* code) {
    const TXMLNode caption = XTotal ? XTotal.FindNode(code) : TXMLNode();
    const std::string colour = caption ? caption.Attribute("fcolor") : std::string();
    if (row && !colour.empty()) row->Add("qop__color", colour);
}

void TSorvoQuery::DisplayHeaderJSONForWeb(int totcnt) {
    EvalAdvLines("h");
    TJSONTree* written = nullptr;
    if (LowerCase(Code(XTotal, viewcode::kTotalLineSeparator)) == "true") {
        written = &WebBlankRow();
        ++xmlrow;
        ++xmlrc;
    }
    std::string caption = Code(XTotal, viewcode::kTotalHeaderCaption);
    if (!Trim(caption).empty()) {
        if (ContainsStr(caption, "{")) caption = RePlaceCaption("headercaption", caption);
        if (!caption.empty()) {
            WriteWebHeadingRow(totcnt, caption);
            written = JsonObj1;
        }
    }
    SetWebRowColour(written, viewcode::kTotalHeaderCaption);
    DispAdvHeader();
}

void TSorvoQuery::PrintFirstHeadingJSONForWeb() {
    if (XTotals.empty()) return;
    FirstHeadings([this](int level, const std::string& caption) { WriteWebHeadingRow(level, caption); });
    if (TracesSomewhere(gf().DoDebug.get())) Trace("Headrow : " + headrows.Text());
}

void TSorvoQuery::DisplayFooterJSONForWeb(int totcnt) {
    std::string caption;
    const TStringList* levelTotals = StartFooter(totcnt, caption);
    if (!levelTotals) return;
    const TStringList& totals = *levelTotals;
    TJSONTree* footer = nullptr;
    if (!totalontop) {
        footer = &NewJsonRow();
        ++xmlrow;
        footer->Add("qorowtype", "stot");
    }
    // With totals on top, the heading row that the level's first open entry names.
    TJSONTree* headRow = nullptr;
    if (totalontop) {
        const std::string key = IntToStr(totcnt);
        for (int e = 0; e < headrows.Count(); ++e) {
            if (HeadRowLevel(headrows[e]) != key) continue;
            int rowno = 0;
            const auto it = TryStrToInt(headrows.ValueFromIndex(e), rowno) ? jsonRowsByNo_.find(rowno)
                                                                           : jsonRowsByNo_.end();
            if (it != jsonRowsByNo_.end()) headRow = it->second;
            break;
        }
    }
    const std::string captionColumn =
        GetParentVarValue(LowerCase(Code(XTotal, viewcode::kTotalCaptionColumn)));
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        std::string v;
        const bool total = col.displaytotal && col.datatype == "n";
        if (total) {
            TotalPrinted = true;
            v = SubtotalText(col, iviews::EntryAt(totals, static_cast<int>(i)), "DisplayFooterXML");
        }
        const bool isCaptionColumn = col.columnname == captionColumn;
        if (isCaptionColumn) v = caption;
        // With totals on top only the numeric totals reach the heading row; its caption stays.
        if (footer)
            footer->Add(col.columnname, v);
        else if (total && !isCaptionColumn && headRow && headRow->Find(col.columnname))
            headRow->MoveToEnd(col.columnname, v);
    }
    SetWebRowColour(footer, viewcode::kTotalFooterCaption);
    DispAdvFooter();
}

void TSorvoQuery::DispAdvLineJSONForWeb(TXMLNode n) {
    for (const TXMLNode& line : n.ChildElements()) {
        TJSONTree& row = NewJsonRow();
        ++xmlrow;
        row.Add("qorowtype", "stot");
        const std::vector<std::string> values = AdvLineValues(line, "DispAdvLineXML");
        for (size_t i = 0; i < Cols.size(); ++i) row.Add(Cols[i]->columnname, values[i]);
    }
}

// Also the mobile result's grand-total row (DisplayGrandTotalJSON).
void TSorvoQuery::DisplayGrandTotalJSONForWeb() {
    std::vector<std::string> values;
    if (!GrandTotalValues(values)) return;
    TJSONTree& row = NewJsonRow();
    ++xmlrow;
    row.Add("qorowtype", "gtot");
    for (size_t i = 0; i < Cols.size(); ++i) row.Add(Cols[i]->columnname, values[i]);
}
