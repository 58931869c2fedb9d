// The iview result as an HTML report: the head with one number-format rule per cell id, the caption and
// heading lines, the report table's start and column heading row (with its wrapped cells), the pivot
// group caption row, the footer table, and the document joined and saved at the end of the walk. The body
// rows are in uSorvoQuery_HtmlRows.cpp.
//
// Cell texts from the database and the values put into captions are escaped; caption, heading and footer
// texts of the definition are written as they are (they may hold markup). The file is written in the ANSI
// code page, characters that page cannot hold as numeric character references.
#include "iviews/uSorvoQuery.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/HtmlText.h"
#include "iviews/ValueLists.h"
#include "models/ViewCodes.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The style of heading cells: white bold text on the heading row's background.
const char* const kHtmlHeadStyle =
    "style = \"font-family :Tahoma;color:#FFFFFF;font-size:11px;text-align:center\" ";
const char* const kHtmlFontFace = "Tahoma";  // the face of every data and footer cell
const char* const kHtmlHeadRow = "<tr align=center bgcolor = \"#55519A\" >";

// The number formats by cell id; D stands for the decimal separator and T for the thousands separator.
const char* const kHtmlNumberFormats[][2] = {
    {"x1dec", "0\\D0"},
    {"x2dec", "0\\D00"},
    {"x3dec", "0\\D000"},
    {"x4dec", "0\\D0000"},
    {"x5dec", "0\\D00000"},
    {"xc0dec", "\\#\\T\\#\\#0"},
    {"xc1dec", "\\#\\T\\#\\#0\\D0"},
    {"xc2dec", "\\#\\T\\#\\#0\\D00"},
    {"xc3dec", "\\#\\T\\#\\#0\\D000"},
    {"xc4dec", "\\#\\T\\#\\#0\\D0000"},
    {"xc5dec", "\\#\\T\\#\\#0\\D00000"},
    {"xb0dec", "0\\;\\(0\\)"},
    {"xb1dec", "0\\D0\\;\\(0\\D0\\)"},
    {"xb2dec", "0\\D00;\\(0\\D00\\)"},
    {"xb3dec", "0\\D000;\\(0\\D000\\)"},
    {"xb4dec", "0\\D0000;\\(0\\D0000\\)"},
    {"xb5dec", "0\\D00000;\\(0\\D00000\\)"},
    {"xcb0dec", "\\#\\T\\#\\#0\\;\\(\\#\\T\\#\\#0\\)"},
    {"xcb1dec", "\\#\\T\\#\\#0\\D0\\;\\(\\#\\T\\#\\#0\\D0\\)"},
    {"xcb2dec", "\\#\\T\\#\\#0\\D00;\\(\\#\\T\\#\\#0\\D00\\)"},
    {"xcb3dec", "\\#\\T\\#\\#0\\D000;\\(\\#\\T\\#\\#0\\D000\\)"},
    {"xcb4dec", "\\#\\T\\#\\#0\\D0000;\\(\\#\\T\\#\\#0\\D0000\\)"},
    {"xcb5dec", "\\#\\T\\#\\#0\\D00000;\\(\\#\\T\\#\\#0\\D00000\\)"},
};

// Makes one style rule per table entry. With a point as decimal separator, x2dec becomes #x2dec
// with the format 0\.00. The ids must keep the spelling GetHtmlNumberId produces, or cells lose
// their format.
std::string HtmlNumberRules(const std::string& decimal, const std::string& thousands) {
    std::string rules;
    for (const auto& [id, format] : kHtmlNumberFormats) {
        std::string f;
        for (const char* p = format; *p; ++p) {
            if (*p == 'D')
                f += decimal;
            else if (*p == 'T')
                f += thousands;
            else
                f += *p;
        }
        rules += std::string(" #") + id + " {mso-number-format:\"" + f + "\";}";
    }
    return rules;
}

// The alignment tag of heading and footer lines: the property trimmed and lower-cased, "center" when empty.
std::string HtmlAlignTag(const std::string& property) {
    // The result serves as an element name around the heading lines and as an align value in the
    // footer table.
    const std::string a = LowerCase(Trim(property));
    return a.empty() ? "center" : a;
}

// `n` moved back to the start of the UTF-8 character it falls in (a length that ends between characters).
size_t HtmlCharStart(const std::string& s, size_t n) {
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Appends empty cells to each later row until it has at least as many cells as the first one. The
// script is written after the table but runs from the body's onload, when the whole page has been
// read.
const char* const kPivotScript =
    "<script type=\"text/javascript\">function InsertTableCellsForPivot(){var t=document.getElementById("
    "\"viewtable\");if(!t||t.rows.length==0)return;var n=t.rows[0].cells.length;for(var i=1;i<t.rows.length;"
    "i++){var r=t.rows[i];while(r.cells.length<n)r.insertCell(-1);}}</script>";

}  // namespace

void TSorvoQuery::AddHtml(const std::string& s) {
    HTML.Add(s);
}

// RePlaceCaption also serves the other outputs, where values must stay unescaped, so the flag is
// raised for this one call. The scope guard lowers it even when the call throws.
std::string TSorvoQuery::HtmlCaption(const std::string& heading, const std::string& caption) {
    escapeCaptionValues_ = true;
    ScopeExit done([this] { escapeCaptionValues_ = false; });
    return RePlaceCaption(heading, caption);
}

int TSorvoQuery::HtmlTableWidth() const {
    int w = 0;
    // Hidden columns count too, and a column without a width counts as 150. Widths of 100, 0 and
    // 80 give 330.
    for (const auto& col : Cols) w += col->width <= 0 ? 150 : col->width;
    return w;
}

// Builds the id from the shape of the text, not its value. With a comma and a point as separators,
// "(1,234.50)" has a thousands separator, a bracket and two decimals, which gives "id=xcb2dec".
// Blank text gets no id.
std::string TSorvoQuery::GetHtmlNumberId(const std::string& value) const {
    if (iviews::IsBlankText(value)) return {};
    const TGeneralFunctions& g = gf();
    const std::string& t = g.LocThousandSeparator;
    const std::string& d = g.LocDecimalSeparator;
    // Whether the value without its thousands separators begins with "(": the separators in front skipped.
    size_t first = 0;
    size_t point = std::string::npos;
    bool comma = false;
    // Both branches find the same three facts. The second one also copes with separators that are
    // empty or longer than one character.
    if (t.size() == 1 && d.size() == 1) {
        // One-character separators (the usual case): all three found in one pass.
        bool leading = true;
        for (size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c == t[0]) {
                comma = true;
                // Moves on while separators stand in front, so that the bracket test looks at the
                // first other character.
                if (leading) first = i + 1;
            } else {
                leading = false;
            }
            if (c == d[0] && point == std::string::npos) point = i;
        }
    } else {
        while (first < value.size() && !t.empty() && t.find(value[first]) != std::string::npos) ++first;
        point = d.empty() ? std::string::npos : value.find(d);
        comma = !t.empty() && value.find(t) != std::string::npos;
    }
    const bool bracket = first < value.size() && value[first] == '(';
    // The decimals after the separator, the closing bracket not counted.
    int decimals = 0;
    if (point != std::string::npos) {
        decimals = static_cast<int>(value.size() - point - 1);
        // In "(1,234.50)" three characters follow the point, and the closing bracket is taken off
        // to leave 2. The test for more than 0 keeps "(12." from reaching -1.
        if (decimals > 0 && bracket) --decimals;
    }
    std::string id = " id=x";
    if (comma) id += 'c';
    if (bracket) id += 'b';
    if (decimals < 10)
        id += static_cast<char>('0' + decimals);
    else
        id += IntToStr(decimals);
    id += "dec ";
    return id;
}

// The fields are cleared first, so that without a current column they are empty and do not keep
// the previous column's style.
void TSorvoQuery::SetHtmlFontStyle() {
    ClearHtmlStyle();
    if (!ColData) return;
    ApplyHtmlStyle(HtmlStyleOf(*ColData));
}

void TSorvoQuery::ClearHtmlStyle() {
    htmlfontcolor.clear();
    htmlfontface.clear();
    htmlfontsize.clear();
    htmlSStyle1.clear();
    htmlSStyle2.clear();
    htmlfontstyle.clear();
}

// Returns the column's remembered texts, rebuilt when its font or numeric kind differs from what
// they were made for. The memo is keyed by the column's address, so it must be emptied when the
// columns are replaced; CreateColumnsHTML does this.
const TSorvoQuery::HtmlStyleMemo& TSorvoQuery::HtmlStyleOf(TColData& col) {
    // The default colour is written into the column itself, and just when neither cell font
    // details nor a colour are given.
    if (CellFontDetails(col).empty() && col.fontcolor.empty()) col.fontcolor = "ClBlack";
    const unsigned styles = (col.fontbold ? fsBold : 0u) | (col.fontstrike ? fsStrikeOut : 0u) |
                            (col.fontunderline ? fsUnderline : 0u) | (col.fontitalic ? fsItalic : 0u);
    const bool numeric = IsTypeLetter(col.datatype, 'n');
    // The texts depend on the column's font alone: made again only when it changed (a cell font may).
    HtmlStyleMemo& m = htmlStyles_[&col];
    // An empty style marks an entry that was just created, because a built one always has text.
    if (m.style.empty() || m.fontcolor != col.fontcolor || m.fontsize != col.fontsize || m.styles != styles ||
        m.numeric != numeric) {
        m.fontcolor = col.fontcolor;
        m.fontsize = col.fontsize;
        m.styles = styles;
        m.numeric = numeric;
        m.colour = col.fontcolor;
        // Drops the "cl" prefix in any letter case, so clRed becomes Red and ClBlack becomes
        // Black, names that HTML understands.
        if (m.colour.size() >= 2 && LowerCase(m.colour.substr(0, 2)) == "cl") m.colour.erase(0, 2);
        m.size = col.fontsize != 0 ? IntToStr(col.fontsize) : std::string();
        m.open.clear();
        m.close.clear();
        const auto tag = [&](bool on, const char* open, const char* close) {
            if (!on) return;
            m.open += open;
            // Closing tags are put in front of the earlier ones to keep the nesting right. Bold
            // with italic opens as b, i and closes as i, b.
            m.close = close + m.close;
        };
        tag(col.fontbold, "<b>", "</b>");
        tag(col.fontstrike, "<s>", "</s>");
        tag(col.fontunderline, "<u>", "</u>");
        tag(col.fontitalic, "<i>", "</i>");
        const std::string face = kHtmlFontFace;
        m.style = "style = \"font-family :" + face + ";color:" + m.colour + ";font-size:" + m.size +
                  "pt;text-align:" + (numeric ? "right" : "left") + "\" ";
        // A data cell: numbers right-aligned in the column's colour and size, other texts in the style.
        m.cell = numeric ? "style = \"font-family :" + face + ";color:" + m.colour + ";font-size:" + m.size +
                               "pt;text-align:right\">"
                         : m.style + ">";
        // The cell start ends with the opening font tags, so the text can follow directly and
        // m.close has to come after it.
        m.cell += m.open;
    }
    return m;
}

// Copies the remembered texts into the shared style fields. HtmlFont is filled as well because
// WrapHtmlCell measures text with it; a size of 0 leaves the font's own default.
void TSorvoQuery::ApplyHtmlStyle(const HtmlStyleMemo& m) {
    htmlfontface = kHtmlFontFace;
    HtmlDATAAlignMent = m.numeric ? "right" : "left";
    HtmlFont = TFont();
    HtmlFont.Name = htmlfontface;
    if (m.fontsize != 0) HtmlFont.Size = m.fontsize;
    HtmlFont.Style = m.styles;
    htmlfontcolor = m.colour;
    htmlfontsize = m.size;
    htmlSStyle1 = m.open;
    htmlSStyle2 = m.close;
    htmlfontstyle = m.style;
}

void TSorvoQuery::CreateColumnsHTML() {
    Trace("Creating Columns");
    // While this is set, WrapHtmlCell writes its cells in the heading style. It is lowered again
    // at the end, before data cells are wrapped.
    IsColumnCreation = true;
    // Everything a previous run collected is dropped first, including the style memo, whose keys
    // are column addresses.
    TotPivotRows = ActiveRow = LastActiveRow = FirstVisibleColNo = 0;
    OldValues.Clear();
    AlignmentList.Clear();
    HiColData.Clear();
    RunningTotals.Clear();
    HTML.Clear();
    ReportHeaderHtml.Clear();
    ReportColHtml.Clear();
    rowdataHtml.Clear();
    headrows.Clear();
    htmlStyles_.clear();
    rfixedrow = 1;
    CreateHtmlStyles();
    CreateHtmlHeader();
    const int W = HtmlTableWidth();
    // A pivot report opens its table in CreateHtmlHeading instead, because its group caption row
    // has to come before this row.
    if (pivot == -1)
        ReportColHtml.Add(" <table id=\"viewtable\" border=\"1\" width =" + IntToStr(W) +
                          " align=center class=myborder>");
    ReportColHtml.Add(kHtmlHeadRow);
    int depth = 1, groups = 0;
    for (const auto& col : Cols) {
        // Each "~" in a heading starts another line, so "Sales~Net" needs a depth of 2. The
        // deepest heading sets the number of heading rows.
        depth = std::max(depth, 1 + static_cast<int>(std::count(col->ColumnHeading.begin(),
                                                                col->ColumnHeading.end(), '~')));
        if (col->groupno > 0) ++groups;
    }
    rfixedrow = std::max(rfixedrow, depth);
    if (groups > 0) ++rfixedrow;
    // Together with the line above, this gives a pivot report at least two heading rows, the
    // condition on which CompleteHtml writes the group row and the table start.
    if (pivot >= 0 && groups == 0) ++rfixedrow;
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        ColData = &col;
        AlignmentList.Add(col.alignment);
        HiColData.Add("");
        // Column numbers are kept as text and count from 1.
        if (col.RunningTotal) RunningTotals.Add(IntToStr(static_cast<int>(i) + 1));
        const std::string caption = ContainsStr(col.ColumnHeading, "{")
                                        ? HtmlCaption("columncaption", col.ColumnHeading)
                                        : col.ColumnHeading;
        // Hidden columns leave here without a cell, but only after their entries went into the
        // lists above, so list positions still match column positions.
        if (col.hidden) continue;
        htmlfontsize = "11";
        htmlfontstyle = kHtmlHeadStyle;
        htmlSStyle1 = "<b>";
        htmlSStyle2 = "</b>";
        const auto oneLine = [&](const std::string& text) {
            ReportColHtml.Add(" <td width=\"" + IntToStr(col.width) + "\" height=\"" + rowheight + "\" " +
                              htmlfontstyle + " >" + htmlSStyle1 + text + htmlSStyle2 + "</td>");
        };
        if (rfixedrow < 2) {
            oneLine(Trim(caption));
        } else if (WordWrap && ContainsStr(caption, "~")) {
            // Without word wrap the "~" stays in the heading text and the cell is written as one
            // line.
            WrapHtmlCell(caption, col.width, false);
            ReportColHtml.Add(rowdataHtml.Text());
            // The wrapped cell was left in rowdataHtml. It is moved to the heading row and removed
            // there, or it would turn up again among the row data.
            rowdataHtml.Clear();
        } else {
            oneLine(caption);
        }
    }
    FilterExprn = -1;
    const std::string filter = Trim(Code(XMaster, viewcode::kViewFilterExpression));
    // The filter is prepared once here and kept as a handle; -1 means there is none.
    if (!filter.empty()) FilterExprn = parser->Prepare(filter);
    // In a pivot report the row stays open so that AddColHTML can append further columns.
    // CompleteHtml closes it.
    if (pivot < 0) ReportColHtml.Add("</tr>");
    IsColumnCreation = false;
}

// Breaks the text into lines narrower than the column, joins them with line break tags and adds
// one finished cell to rowdataHtml. Returns the number of lines. On an exception the message is
// traced, no cell is added by this call and the lines counted so far are returned.
int TSorvoQuery::WrapHtmlCell(std::string text, int width, bool evaluate) {
    int lines = 0;
    try {
        // Sets HtmlFont from the current column, so it must come before anything is measured.
        SetHtmlFontStyle();
        const TTextMeasurer& measure = DefaultTextMeasurer();
        // For data cells the passed text is replaced by the result of the column's display
        // expression.
        if (evaluate && ColData) text = EvaluateDisplayExpression(ColData->displayexprn);
        std::string out;
        while (!Trim(text).empty()) {
            const int w = width <= 0 ? 150 : width;
            size_t L = text.size();
            // Takes characters off the end until the line is narrower than the column. Stepping
            // back to a character start keeps a multi-byte UTF-8 character whole.
            while (L > 0 && measure.TextWidth(text.substr(0, L), HtmlFont) >= w)
                L = HtmlCharStart(text, L - 1);
            // Not even one character fits. A length of 10 is used so that the line still takes
            // something and the loop moves on.
            if (L == 0) L = 10;
            const std::string before = text;
            L = CutAtBreak(text, static_cast<int>(L)).size();
            std::string first = text.substr(0, L), rest = L < text.size() ? text.substr(L) : std::string();
            for (const char mark : {'~', '\r'}) {
                const size_t at = first.find(mark);
                if (at == std::string::npos) continue;
                // A mark forces a line end: it is dropped and what follows goes back in front of
                // the rest. "Net~Sales" leaves "Net" for this line and "Sales" for the next.
                rest = first.substr(at + 1) + rest;
                first.erase(at);
            }
            const size_t lineLength = CutAtBreak(first, static_cast<int>(L)).size();
            out += first.substr(0, lineLength) + "<br>";
            // What the second cut left over from this line is put before the rest, so the next
            // pass goes on from there.
            text = first.substr(std::min(lineLength, first.size())).substr(0, 1000) + rest;
            ++lines;
            if (text == before) break;  // nothing taken: the text cannot be wrapped further
        }
        // SetHtmlFontStyle put the column's data style into the fields, so the heading style is
        // restored before a heading cell is written.
        if (IsColumnCreation) {
            htmlfontsize = "11";
            htmlfontstyle = kHtmlHeadStyle;
            htmlSStyle1 = "<b>";
            htmlSStyle2 = "</b>";
        }
        const std::string widthText = IntToStr(ColData ? ColData->width : width);
        rowdataHtml.Add(" <td width=\"" + widthText + "\" height=\"" + rowheight + "\" " +
                        (IsColumnCreation ? " " : "") + htmlfontstyle + " >" + htmlSStyle1 + out +
                        htmlSStyle2 + "</td>");
    } catch (const std::exception& e) {
        Trace("Error " + std::string(e.what()));
    }
    return lines;
}

// Appends a heading cell for the last column, for columns added after CreateColumnsHTML has run.
// The row must still be open, which holds for pivot reports.
void TSorvoQuery::AddColHTML() {
    if (Cols.empty()) return;
    // Leaves ColData on the last column.
    for (const auto& col : Cols) ColData = col.get();
    const TColData& col = *Cols.back();
    htmlfontsize = "11";
    // The alignment is the one left by the latest ApplyHtmlStyle call, unlike the centred headings
    // elsewhere.
    htmlfontstyle =
        "style = \"font-family :Tahoma;color:#FFFFFF;font-size:11px;text-align:" + HtmlDATAAlignMent + "\" ";
    htmlSStyle1 = "<b>";
    htmlSStyle2 = "</b>";
    ReportColHtml.Add(" <td width=\"" + IntToStr(col.width) + "\" height=\"" + rowheight + "\" " +
                      htmlfontstyle + " >" + htmlSStyle1 + iviews::HtmlEscape(Trim(col.ColumnHeading)) +
                      htmlSStyle2 + "</td>");
}

void TSorvoQuery::CreateHtmlStyles() {
    const TGeneralFunctions& g = gf();
    // The head element stays open here and is closed by CreateHtmlHeader, which therefore has to
    // follow directly.
    ReportHeaderHtml.Add("<html><head> <title>" + QueryCaption + "</title>  <style type=\"text/css\">" +
                         HtmlNumberRules(g.LocDecimalSeparator, g.LocThousandSeparator) +
                         " table.myborder { border:1px solid blue;}</style>");
}

void TSorvoQuery::CreateHtmlHeader() {
    ReportHeaderHtml.Add("</head>");
    // The pivot body calls the function that kPivotScript defines, which EndHtml writes under the
    // same condition.
    ReportHeaderHtml.Add(pivot < 0 ? "<body>" : "<body onload=\"InsertTableCellsForPivot()\">");
    ReportHeaderHtml.Add("<center><h3><font color=\"Blue\"><u>" + QueryCaption + "</u></font></h3></center>");
    const std::string align = HtmlAlignTag(Code(XMaster, viewcode::kViewHeaderAlign));
    const struct {
        const char* code;
        const char* tag;
        const char* colour;
    } lines[] = {{viewcode::kViewReportHeading1, "h4", "Orange"},
                 {viewcode::kViewReportHeading2, "h5", "Blue"},
                 {viewcode::kViewReportHeading3, "h6", "Orange"}};
    for (const auto& line : lines) {
        std::string text = Code(XMaster, line.code);
        // A heading without text produces no line, so the remaining ones move up.
        if (text.empty()) continue;
        // Placeholders need both braces; a text with a single brace is written unchanged.
        if (ContainsStr(text, "{") && ContainsStr(text, "}")) text = HtmlCaption("headercaption", text);
        ReportHeaderHtml.Add("<" + align + "><" + line.tag + "><font color=\"" + line.colour + "\">" + text +
                             "</font><font color=\"white\" >.</font></" + line.tag + "></" + align + ">");
    }
}

void TSorvoQuery::CreateHtmlFooter() {
    const std::string W = IntToStr(HtmlTableWidth());
    const std::string align = HtmlAlignTag(Code(XMaster, viewcode::kViewFooterAlign));
    AddHtml("<table align=\"center\" border=\"0\" width=\"" + W + "\" height=\"0\" >");
    // Both footer rows are written even when their texts are empty, so the table keeps its two
    // rows.
    AddHtml("<tr><td align=\"" + align + "\" width=\"" + W + "\" height=\"24\"><h4><font color=\"Orange\">" +
            Code(XMaster, viewcode::kViewReportFooter1) + "</font></h4></td></tr>");
    AddHtml("<tr><td align=\"" + align + "\" width=\"" + W + "\" height=\"24\"><h5><font color=\"Blue\">" +
            Code(XMaster, viewcode::kViewReportFooter2) + "</font></h5></td></tr>");
    if (IsTrue(Code(XMaster, viewcode::kViewDetailsInFooter))) {
        // The time comes from the database server, so reports from different machines share one
        // clock.
        const std::string when = DateTimeToStr(Dbm().GetServerDateTime());
        AddHtml("<tr><td align=\"left\" width=\"" + W +
                "\" height=\"24\"><h5 align = \"Left\"><font color=\"Blue\">" +
                iviews::HtmlEscape(gf().username) + " " + when + "</font></h5></td></tr>");
    }
    AddHtml("</table>");
}

void TSorvoQuery::EndHtml() {
    // Closes the report table first. The script and the footer table must stay outside it, or the
    // script would count the footer rows as report rows.
    AddHtml(" </table>");
    if (pivot >= 0) AddHtml(kPivotScript);
    CreateHtmlFooter();
    AddHtml("</body>");
    AddHtml("</html>");
}

// Builds the row above the column headings and opens the pivot report's table. Two visible
// ungrouped columns followed by a group of three give an empty cell spanning 2 and a caption cell
// spanning 3.
void TSorvoQuery::CreateHtmlHeading() {
    ReportGrpHeadHtml.Clear();
    ReportGrpHeadHtml.Add(" <table id=\"viewtable\" border=\"1\" width = auto align=center class=myborder>");
    ReportGrpHeadHtml.Add(kHtmlHeadRow);
    htmlfontsize = "11";
    htmlfontstyle = kHtmlHeadStyle;
    htmlSStyle1 = "<b>";
    htmlSStyle2 = "</b>";
    const auto cell = [&](int span, const std::string& text) {
        ReportGrpHeadHtml.Add(" <td colspan=\"" + IntToStr(span) + "\" height=\"" + rowheight + "\" " +
                              htmlfontstyle + " ><b>" + text + "</b></td>");
    };
    int ungrouped = 0;
    size_t i = 0;
    while (i < Cols.size() && Cols[i]->groupno <= 0) {
        if (!Cols[i]->hidden) ++ungrouped;
        ++i;
    }
    // The empty cell over the leading ungrouped columns is needed just when a group follows.
    // Without groups the row has no cells.
    if (i < Cols.size()) cell(ungrouped, "");
    while (i < Cols.size()) {
        // Ungrouped columns behind the first group are passed over without a cell of their own.
        if (Cols[i]->groupno <= 0) {
            ++i;
            continue;
        }
        const int group = Cols[i]->groupno;
        const std::string heading = Cols[i]->groupheading;
        const bool pivotGroup = Cols[i]->pvcolno > 0;
        int shown = 0;
        // Only neighbouring columns form a group, so the same number further right starts another
        // cell. Hidden columns belong to the group but do not widen its span.
        for (; i < Cols.size() && Cols[i]->groupno == group; ++i)
            if (!Cols[i]->hidden) ++shown;
        // The group of pivot value columns is a value of the data.
        const std::string caption = HtmlCaption("groupcaption", heading);
        cell(shown, pivotGroup ? iviews::HtmlEscape(caption) : caption);
    }
    ReportGrpHeadHtml.Add("</tr>");
}

// Each part is inserted at the front, so they go in backwards: column headings, then the pivot
// group row, then the document head. The finished text reads head, group row, column headings,
// body and footer.
void TSorvoQuery::CompleteHtml() {
    EndHtml();
    // The row left open for added columns must be closed before its text is taken on the next
    // line.
    if (pivot >= 0) ReportColHtml.Add("</tr>");
    HTML.Insert(0, ReportColHtml.Text());
    if (pivot >= 0 && rfixedrow > 1) {
        CreateHtmlHeading();
        HTML.Insert(0, ReportGrpHeadHtml.Text());
    }
    HTML.Insert(0, ReportHeaderHtml.Text());
    // The document goes to one destination, the table or the file.
    if (ToSaveHtmlInTable)
        SaveHtmlCodeInTable();
    else
        SaveHtmlFile();
}

void TSorvoQuery::SaveHtmlFile() const {
    // Written in pieces: a report of many rows is far larger than the pieces.
    TFileStream out(htmlFilePath, fmCreate);
    std::string chunk;
    constexpr size_t kChunk = 1 << 20;
    // The room beyond the piece size lets the line that crosses the limit usually fit without the
    // buffer growing.
    chunk.reserve(kChunk + 4096);
    const auto flush = [&] {
        // A short write raises an error, so a full disk does not pass as a finished report.
        if (out.Write(chunk.data(), static_cast<std::int64_t>(chunk.size())) !=
            static_cast<std::int64_t>(chunk.size()))
            throw EInOutError("Cannot write file \"" + htmlFilePath + "\"");
        chunk.clear();
    };
    for (int i = 0; i < HTML.Count(); ++i) {
        iviews::AppendHtmlAnsi(chunk, HTML[i]);
        chunk += "\r\n";
        if (chunk.size() >= kChunk) flush();
    }
    // Writes what is left after the last full piece. An empty remainder writes 0 bytes, which
    // passes the length check.
    flush();
}
