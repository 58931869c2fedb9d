// Ruled tables of the print markup: the header block and its columns, rows of cells, the column rules and
// the page break that a row near the foot of a page causes.
#include <algorithm>

#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "printing/UPrintReport.h"

using namespace platform;

namespace {

// A row with more cells than declared columns, or a table with no columns, raises an exception
// here instead of reading outside the list.
const TColumnInfoRecord& Column(const std::vector<TColumnInfoRecord>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size()))
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    return list[static_cast<size_t>(index)];
}

// The value of keyword looked up in the upper-cased parameters, as written.
std::string AnyCaseValue(const std::string& params, const std::string& keyword) {
    return TPrintReport::GetCommandParam(params, keyword, UpperCase(params));
}

}  // namespace

// Centres a table on the page less 5 percent of its width. With PgWidth 918, left margin 0 and
// width 600, m is 46 and x is 436 - 300 = 136. At width 900 x would be -14, so the left margin is
// used, as it is for tables as wide as the page.
int TPrintReport::TableLeft(int width) {
    if (width < PgWidth - FLeftMargin) {
        const int m = static_cast<int>(Round(PgWidth * 0.05));
        const int x = (PgWidth - m) / 2 + FLeftMargin - width / 2;
        return x < 0 ? FLeftMargin : x;
    }
    return FLeftMargin;
}

void TPrintReport::CmdTableHeaderStart(const std::string& params) {
    TableHeader = true;
    THString.clear();
    ColIndex = 0;
    TRFontHeight = 0;
    const std::string w = Trim(GetCommandParam(UpperCase(params), "TABLEWIDTH"));
    // Without TABLEWIDTH the left edge keeps the value it had before.
    if (!w.empty()) TH.X = TableLeft(Scaled(MarkupNumber(w, kLengthLimit)));
}

void TPrintReport::CmdTableStart(const std::string& params) {
    Table = true;
    // Without a stored header only the Table flag is set; no rule or heading is drawn and YPos
    // stays.
    if (THString.empty()) return;
    {
        // CmdColumnsEnd adds TrailingSpace to the heading height, so it is zero while the header
        // is printed. The inner block ends the override before the rest of the method runs.
        TRestore<int> noTrailing(TrailingSpace, 0);
        PrintTableHeader();
    }
    const std::string up = UpperCase(params);
    const std::string border = Trim(GetCommandParam(up, "BORDER"));
    if (!border.empty()) TableThickness = MarkupNumber(border, kLengthLimit);
    TableType = Trim(GetCommandParam(up, "TYPE"));
    TableStart = {XPos, YPos};
    YPos += Scaled(4);
}

// Replays the stored header text, whose column commands rebuild ColList. TH.Y is taken before the
// gap, so the top rule lies above the headings. The list must be emptied first: rows count cells
// from index 0 and would otherwise meet the previous table's columns.
void TPrintReport::PrintTableHeader() {
    TH.Y = YPos;
    YPos += Scaled(4);
    MeasureLine(THString);
    ColList.clear();
    ColIndex = 0;
    WalkStoredText(THString, "{/THEND}", true);
}

void TPrintReport::CmdColumn(const std::string& params) {
    TableHeader = true;
    const std::string up = UpperCase(params);
    const std::string width = Trim(GetCommandParam(up, "WIDTH"));
    const std::string size = Trim(GetCommandParam(up, "FONTSIZE"));
    const std::string colour = Trim(GetCommandParam(up, "FONTCOLOR"));
    const std::string name = Trim(GetCommandParam(up, "FONTNAME"));
    const std::string value = AnyCaseValue(params, "VALUE");
    const std::string vline = Trim(AnyCaseValue(params, "VLINE"));

    TColumnInfoRecord c;
    c.Index = ColIndex;
    // Columns are laid side by side. From TH.X = 136, widths of 100 and 200 put the first three
    // columns at 136, 236 and 436.
    c.XPosition = ColIndex == 0 || ColList.empty() ? TH.X : ColList.back().XPosition + ColList.back().Width;
    c.YPosition = YPos;
    if (!name.empty()) c.Font.Name = name;
    if (!size.empty()) c.Font.Size = MarkupNumber(size, kFontLimit);
    if (!colour.empty()) c.Font.Color = StringToColor(colour);
    c.Font.Style = GetFontStyle(up);
    c.Width = width.empty() ? 0 : Scaled(MarkupNumber(width, kLengthLimit));
    // Taken from the upper-cased parameters, so the comparisons in CmdCell work for any case in
    // the markup.
    c.Alignment = Trim(GetCommandParam(up, "ALIGN"));
    // The rule at the column's left edge is on unless VLINE is FALSE in any case.
    c.Line = UpperCase(vline) != "FALSE";
    ColList.push_back(c);

    if (!value.empty()) {
        // A heading: bold, black, the given size, in the current typeface.
        CanvasFont.Style |= fsBold;
        CanvasFont.Color = clBlack;
        if (!size.empty()) CanvasFont.Size = MarkupNumber(size, kFontLimit);
        // Looks the column up by ColIndex, so it must come after the column is added and before
        // the index moves on.
        PrintCellCentred(ColIndex, YPos, value);
    }
    ++ColIndex;
}

void TPrintReport::CmdColumnsEnd(const std::string& params) {
    // YPos must reach the foot of the heading before the rules are drawn, since the vertical ones
    // run from TH.Y to YPos. The preview scales the gaps; the other passes add them as they are.
    YPos += FPreview ? TRFontHeight + Scaled(6) + Scaled(TrailingSpace) : TRFontHeight + TrailingSpace + 6;
    const std::string line = Trim(AnyCaseValue(params, "LINE"));
    CanvasFont.Style &= ~static_cast<TFontStyles>(fsBold);
    DrawHeaderRules(line != "FALSE");
}

void TPrintReport::DrawHeaderRules(bool bottom) {
    int left = 0, right = 0;
    TableEdges(left, right);
    DrawLine(left, TH.Y, right, TH.Y, LineWidth);
    for (const TColumnInfoRecord& c : ColList)
        if (c.Line) DrawLine(c.XPosition, TH.Y, c.XPosition, YPos, LineWidth);
    if (bottom) DrawLine(left, YPos, right, YPos, LineWidth);
    // The first row's vertical rules begin here, at the foot of the header.
    LastTDYPos = YPos;
}

// The right edge is the start of the rightmost column, not its start plus width. Columns at 136,
// 236 and 436 give edges 136 and 436, so the last column serves as the closing border. An empty
// list raises an exception.
void TPrintReport::TableEdges(int& left, int& right) const {
    left = Column(ColList, 0).XPosition;
    right = left;
    for (const TColumnInfoRecord& c : ColList) right = std::max(right, c.XPosition);
}

void TPrintReport::CmdRowStart() {
    TRFontHeight = 0;
    if (!THString.empty()) {
        TableDataIndex = 0;
        XPos = FLeftMargin;
        YPos += Scaled(4);
    }
    // Puts back the font that CmdRowEnd saved before its page break, so the first row on the new
    // page continues with it.
    if (ChangeFont) {
        CanvasFont = OldFont;
        ChangeFont = false;
    }
}

// Each font attribute missing from the cell falls back to the column's. Style 0 counts as missing,
// so a cell cannot ask for plain text in a bold column.
void TPrintReport::CmdCell(const std::string& params) {
    const std::string text = AnyCaseValue(params, "VALUE");
    const std::string name = Trim(GetCommandParam(params, "FONTNAME"));
    const std::string size = Trim(GetCommandParam(params, "FONTSIZE"));
    const std::string colour = Trim(GetCommandParam(params, "FONTCOLOR"));
    const TFontStyles style = GetFontStyle(params);
    const TColumnInfoRecord& c = Column(ColList, TableDataIndex);
    XPos = c.XPosition + 10;
    CanvasFont.Name = name.empty() ? c.Font.Name : name;
    CanvasFont.Size = size.empty() ? c.Font.Size : MarkupNumber(size, kFontLimit);
    CanvasFont.Color = colour.empty() ? c.Font.Color : StringToColor(colour);
    CanvasFont.Style = style != 0 ? style : c.Font.Style;
    if (TableHeader) {
        CanvasFont.Style |= fsBold;
        CanvasFont.Color = clBlack;
        PrintCellCentred(TableDataIndex, YPos, text);
    } else if (!THString.empty()) {
        // Any other alignment prints nothing, but the cell is still counted, so the next one lands
        // in its own column.
        if (c.Alignment == "LEFT")
            PrintAt(c.XPosition + 5, YPos, text);
        else if (c.Alignment == "RIGHT")
            PrintCellRight(TableDataIndex, YPos, text);
        else if (c.Alignment == "CENTER")
            PrintCellCentred(TableDataIndex, YPos, text);
    }
    ++TableDataIndex;
}

// A text 41 wide in a column at 136 of width 100 starts at 50 + 136 - 20 = 166. A text wider than
// the column begins to the left of it.
void TPrintReport::PrintCellCentred(int column, int y, const std::string& text) {
    const TColumnInfoRecord& c = Column(ColList, column);
    PrintAt(c.Width / 2 + c.XPosition - TextWidth(text) / 2, y, text);
}

void TPrintReport::PrintCellRight(int column, int y, const std::string& text) {
    const TColumnInfoRecord& c = Column(ColList, column);
    PrintAt(c.XPosition + c.Width - TextWidth(text) - 5, y, text);
}

// The height only grows until CmdRowStart resets it, so the tallest text decides. Outside the
// preview the font height is scaled by row_height / 18: a height of 40 with row_height 27 gives
// 60. row_height is also the minimum.
void TPrintReport::UpdateRowHeight() {
    const int h = FPreview
                      ? CurrentFontHeight()
                      : static_cast<int>(Round(static_cast<double>(CurrentFontHeight()) * row_height / 18));
    TRFontHeight = std::max({TRFontHeight, h, row_height});
}

void TPrintReport::CmdRowEnd(const std::string& params) {
    if (!THString.empty()) {
        TableDataIndex = 0;
        if (ColList.empty()) TRFontHeight = MaxFontHeight;
        YPos +=
            FPreview ? TRFontHeight + Scaled(6) + Scaled(TrailingSpace) : TRFontHeight + TrailingSpace + 6;
        const std::string line = UpperCase(Trim(GetCommandParam(params, "LINE")));
        // A row that ends the page gets its bottom rule even with LINE=FALSE, so the table is
        // closed before the break.
        if (!ColList.empty()) DrawRowRules(line != "FALSE" || SendTotal);
    } else {
        YPos += FontHeight + Scaled(4);
        XPos = FLeftMargin;
    }
    // The flag was set at the end of an earlier row, so the break comes one row after the overflow
    // check. The font is saved for the next CmdRowStart.
    if (SendTotal) {
        OldFont = CanvasFont;
        ChangeFont = true;
        NewPage();
        SendTotal = false;
    } else if (!PrintToCanvas && !FPreview) {
        CheckTableOverflow();
    }
}

void TPrintReport::DrawRowRules(bool bottom) {
    for (const TColumnInfoRecord& c : ColList)
        if (c.Line) DrawLine(c.XPosition, LastTDYPos, c.XPosition, YPos, LineWidth);
    if (bottom && !ColList.empty()) {
        int left = 0, right = 0;
        TableEdges(left, right);
        DrawLine(left, YPos, right, YPos, LineWidth);
    }
    // Moves on even without a bottom rule, so the next row's vertical rules join these.
    LastTDYPos = YPos;
}

void TPrintReport::CheckTableOverflow() {
    // Past the threshold one more row is laid out on this page, and short of it the next row can pass it:
    // two rows (their start gap, cells and end gap) and the page's foot below them must stay above the
    // bottom margin.
    const int row = 4 + TRFontHeight + TrailingSpace + 6;
    // Without a footer, a bottom margin of 1000 gives a limit of 900. If page numbers are on, a
    // row is 30 and the foot needs 50, the second limit is 1000 - 60 - 50 = 890, so YPos 895
    // already sets the flag.
    if (PgFooter ? YPos > FBottomMargin - FooterHeight
                 : YPos > FBottomMargin - static_cast<int>(Round(FBottomMargin * 0.1)))
        SendTotal = true;
    else if ((PgFooter || PrintPgno) && YPos > FBottomMargin - 2 * row - PageFootRoom())
        SendTotal = true;
}

// Closes a table that has a stored header: one more row height is added and the rules are drawn
// down to it.
void TPrintReport::CmdReportEnd() {
    if (THString.empty()) return;
    YPos += TRFontHeight + Scaled(6);
    if (!ColList.empty()) DrawRowRules(true);
}
