// The body rows of the HTML report: a data row (kept in rowdataHtml until the next row, heading or footer
// moves it into HTML, so that a pivot row can be rebuilt), the group heading rows, the subtotal footers,
// the grand total and the rows of advanced lines. Rows alternate their background colour.
#include "iviews/uSorvoQuery.h"

#include "foundation/uGeneralFunctions.h"
#include "iviews/HtmlText.h"
#include "iviews/ValueLists.h"
#include "models/ViewCodes.h"
#include "platform/Concat.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

using iviews::EntryAt;

}  // namespace

std::string TSorvoQuery::DataCellNumber(TColData& col, const std::string& value, const char* routine) {
    // A value already in its fixed form needs no reading unless it is to be divided.
    std::string text;
    if (!col.SetFactor && value.size() <= 20 && IsFixedText(value, col.decimals)) {
        if (col.ZeroOff && !iviews::HasNonZeroDigit(value)) return {};
        text = FormattedFixedText(value, col);
    } else {
        double x = CellNumber(Copy(value, 1, 20), routine);
        if (col.ZeroOff && x == 0) return {};
        if (col.SetFactor) x /= Factor == 0 ? 1 : Factor;
        text = FormattedNumber(x, col);
    }
    if (col.displayexprn >= 0) {
        parser->SetVarValue(col.VIndex, col.datatype[0], text);
        text = EvaluateDisplayExpression(col.displayexprn);
    }
    return text;
}

std::string TSorvoQuery::HtmlRowStart() {
    colchar = colchar == "o" ? 'e' : 'o';
    return Concat("<tr bgcolor = \"", colchar == "e" ? "#D9E3FC" : "#F1F1FF", "\">");
}

void TSorvoQuery::MoveHtmlRow() {
    if (rowdataHtml.Count() == 0) return;
    AddHtml(rowdataHtml.Text());
    rowdataHtml.Clear();
}

void TSorvoQuery::CopyNewValuesToHTML() {
    TGeneralFunctions& g = gf();
    std::string row;
    // The font memo of the last cell written: the HTML font fields are left as that cell's, as when each
    // cell set them (and cleared when making a memo failed, as SetHtmlFontStyle leaves them then).
    const HtmlStyleMemo* style = nullptr;
    bool makingStyle = false;
    const auto styleOf = [&](TColData& col) {
        makingStyle = true;
        style = &HtmlStyleOf(col);
        makingStyle = false;
    };
    try {
        if (pivot < 0 || pivotchanged) ++TotPivotRows;
        if (pivot > 0 && !pivotchanged && LastActiveRow != 0) ActiveRow = LastActiveRow;
        const std::string start = HtmlRowStart();
        if (LastActiveRow != ActiveRow && rowdataHtml.Count() > 0) {
            AddHtml(rowdataHtml.Text());
            DispHeadHtml = false;
        }
        rowdataHtml.Clear();
        // The row is one entry whose lines are the row start and its cells (the text of a list of them).
        row.reserve(256 * Cols.size());
        row = start;
        htmlSStyle1.clear();
        htmlSStyle2.clear();
        // The row's workflow id, read before the columns so that a status column before it sees it too.
        const int wkidCol = WkidFound ? GetColNo("wkid") : -1;
        const std::string wkid = wkidCol > 0 ? Trim(EntryAt(NewValues, wkidCol - 1)) : std::string();
        for (size_t i = 0; i < Cols.size(); ++i) {
            TColData& col = *Cols[i];
            if (col.hidden) continue;
            BeforeDisplayCol(col);
            ColData = &col;
            if (col.displayexprn >= 0) Trace(col.columnname + "- evaluating dDisplay expression");
            const std::string& current = EntryAt(NewValues, static_cast<int>(i));
            std::string text;
            const bool numeric = IsTypeLetter(col.datatype, 'n');
            if (numeric) {
                text = DataCellNumber(col, current, "CopyNewValuesToGrid");
                if (col.columnname == "app_desc" && !text.empty()) {
                    int status = 0;
                    if (WkidFound && wkid.empty())
                        text.clear();
                    else if (TryStrToInt(text, status))
                        text = g.GetWFString(status);
                }
                styleOf(col);
            } else {
                if (!(col.norepeat && EntryAt(OldValues, static_cast<int>(i)) == current &&
                      !SubTotalPrinted)) {
                    text = current;
                    WordWrap = false;
                }
                styleOf(col);
                const std::string& longest = EntryAt(HiColData, static_cast<int>(i));
                if ((text.empty() ? 1 : text.size()) > iviews::TrimmedSize(longest))
                    iviews::SetEntry(HiColData, static_cast<int>(i), text);
            }
            // One cell, appended to the row in place (a report writes millions of them).
            row.append("\r\n <td ")
                .append(GetHtmlNumberId(text))
                .append(" width=\"")
                .append(IntToStr(col.width))
                .append("\" height=\"")
                .append(rowheight)
                .append("\"   ")
                .append(style->cell);
            if (text.empty())
                row.append("&nbsp;");
            else
                iviews::AppendHtmlEscaped(row, text);
            row.append(style->close).append("</td>");
        }
        if (style) ApplyHtmlStyle(*style);
        row.append("\r\n</tr>");
        rowdataHtml.Add(row);
        row.clear();
        LastActiveRow = ActiveRow;
    } catch (const std::exception& e) {
        if (makingStyle) {
            ClearHtmlStyle();
        } else if (style) {
            ApplyHtmlStyle(*style);
        }
        Trace("Error " + std::string(e.what()));
        if (!row.empty()) rowdataHtml.Add(row);  // the row as far as it was built
    }
}

void TSorvoQuery::AddHtmlHeadingCells(const std::string& caption) {
    int c = GetColNo(Code(XTotal, viewcode::kTotalCaptionColumn));
    if (c < 1) c = 1;
    for (size_t i = 0; i < Cols.size(); ++i) {
        if (Cols[i]->hidden) continue;
        if (static_cast<int>(i) + 1 != c) {
            AddHtml("<td></td>");
            continue;
        }
        SetHtmlFontStyle();
        htmlSStyle1 = " <b><u> ";
        htmlSStyle2 = " </b></u> ";
        htmlfontstyle =
            "style = \"font-family :" + htmlfontface + ";color:Maroon;font-size:" + htmlfontsize + "pt\" ";
        AddHtml(" <td width=\"" + IntToStr(ColData ? ColData->width : 0) + "\" height=\"" + rowheight +
                "\"   " + htmlfontstyle + ">" + htmlSStyle1 + caption + htmlSStyle2 + "</td>");
    }
}

void TSorvoQuery::DisplayHeaderHTML(int totcnt) {
    EvalAdvLines("h");
    std::string caption = Code(XTotal, viewcode::kTotalHeaderCaption);
    if (!Trim(caption).empty()) {
        if (ContainsStr(caption, "{")) caption = HtmlCaption("headercaption", caption);
        if (!caption.empty()) {
            AddRows(1);
            const std::string start = HtmlRowStart();
            MoveHtmlRow();
            AddHtml(start);
            AddHtmlHeadingCells(caption);
            DispHeadHtml = true;
            AddHtml("</tr>");
            if (totalontop) headrows.Add(IntToStr(totcnt) + "=" + IntToStr(ActiveRow));
        }
    }
    DispAdvHeaderHtml();
}

void TSorvoQuery::PrintFirstHeadingHTML() {
    if (XTotals.empty()) return;
    RegisterColumnNameVars();
    for (size_t k = 0; k < XTotals.size(); ++k) {
        if (!SelectTotalEntry(static_cast<int>(k))) continue;
        std::string caption = Code(XTotal, viewcode::kTotalHeaderCaption);
        if (!Trim(caption).empty()) {
            if (ContainsStr(caption, "{")) caption = HtmlCaption("headercaption", caption);
            if (caption.empty()) continue;
            const std::string start = HtmlRowStart();
            MoveHtmlRow();
            AddHtml(start);
            AddHtmlHeadingCells(caption);
            AddHtml("</tr>");
            DispHeadHtml = true;
            AddRows(1);
            if (totalontop) headrows.Add(IntToStr(static_cast<int>(k)) + "=" + IntToStr(ActiveRow));
        }
        EvalAdvLines("h");
        DispAdvHeaderHtml();
    }
}

std::string TSorvoQuery::HtmlTotalText(const TColData& col, const std::string& stored, const char* routine) {
    const double x = CellNumber(Copy(Trim(stored), 1, 20), routine);
    if (col.ZeroOff && x == 0) return {};
    const double divisor = Factor == 0 ? 1 : Factor;
    std::string v = col.SetFactor ? FloatToStr(x / divisor, DefaultFormatSettings()) : stored;
    if (col.displayexprn < 0) return FormatValue(v, col.decimals, col.applycomma);
    parser->SetVarValue(col.VIndex, 'n', v);
    return EvaluateDisplayExpression(col.displayexprn);
}

void TSorvoQuery::DisplayFooterHTML(int totcnt) {
    DoEvalExprSet("beforeprintst " + IntToStr(totcnt + 1), "");
    EvalAdvLines("f");
    if (UpperCase(parser->GetVarValue("displaytotal")) == "F") return;
    TotalPrinted = false;
    std::string caption = Code(XTotal, viewcode::kTotalFooterCaption);
    if (!Trim(caption).empty() && ContainsStr(caption, "{")) caption = HtmlCaption("footercaption", caption);
    if (caption.empty() || caption == "0") return;
    const std::string start = HtmlRowStart();
    MoveHtmlRow();
    AddHtml(start);
    static const TStringList noTotals;
    const TStringList& totals = totcnt >= 0 && totcnt < static_cast<int>(TotalsList.size())
                                    ? *TotalsList[static_cast<size_t>(totcnt)]
                                    : noTotals;
    // The heading row this footer closes, when its level shows totals on top.
    const std::string level = IntToStr(totcnt);
    int head = -1;
    if (totalontop)
        for (int r = headrows.Count() - 1; r >= 0 && head < 0; --r)
            if (headrows.Names(r) == level) head = r;
    int c = GetColNo(Code(XTotal, viewcode::kTotalCaptionColumn));
    if (c < 1) c = 1;
    const bool captionTotals =
        c <= static_cast<int>(Cols.size()) && Cols[static_cast<size_t>(c - 1)]->displaytotal;
    size_t s = 0;
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        if (col.hidden || !col.displaytotal || col.datatype != "n") continue;
        if (!TotalPrinted && !totalontop) AddRows(1);
        TotalPrinted = true;
        ColData = &col;
        const std::string text =
            iviews::HtmlEscape(HtmlTotalText(col, EntryAt(totals, static_cast<int>(i)), "DisplayFooter"));
        const std::string id = GetHtmlNumberId(text);
        SetHtmlFontStyle();
        const std::string valueCell =
            " <td " + id + " height=\"" + rowheight + "\"   style = \"font-family :" + htmlfontface +
            ";color:Maroon;font-size:" + htmlfontsize + "pt;text-align:right\" ><b>" + text + "</b></td>";
        if (totalontop) {
            // The values of a level with totals on top stand in their own columns, as in the other footers.
            if (head < 0) continue;
            for (size_t j = s; j < i; ++j)
                if (!Cols[j]->hidden) AddHtml("<td></td>");
            AddHtml(valueCell);
            s = i + 1;
            continue;
        }
        for (size_t j = s; j <= i; ++j) {
            if (Cols[j]->hidden) continue;
            const bool isCaption = static_cast<int>(j) + 1 == c;
            if (isCaption && !captionTotals)
                AddHtml(" <td  height=\"" + rowheight + "\"   " + htmlfontstyle + "><b>" + caption +
                        "</b> </td>");
            else if (isCaption)
                AddHtml(" <td " + id + " height=\"" + rowheight + "\"   style = \"font-family :" +
                        htmlfontface + ";color:Maroon;font-size:" + htmlfontsize +
                        "pt;text-align:left\" ><b>" + caption + "</b></td>");
            else if (j == i)
                AddHtml(valueCell);
            else
                AddHtml("<td></td>");
        }
        s = i + 1;
    }
    AddHtml("</tr>");
    if (head >= 0) headrows.Delete(head);
    if (totalontop || TotalPrinted) DispAdvFooter();
}

void TSorvoQuery::DisplayGrandTotalHTML() {
    const std::string G = LowerCase(Code(XMaster, viewcode::kViewGrandTotal));
    if (G.empty() || G == "false") return;
    DoEvalExprSet("beforeprintgt", "");
    if (UpperCase(parser->GetVarValue("displaytotal")) == "F") return;
    AddHtml(HtmlRowStart());
    size_t s = 0;
    bool captionWritten = false;
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        if (!col.displaytotal || col.datatype != "n") continue;
        const std::string text = iviews::HtmlEscape(GrandTotalText(col, i, "DisplayGrandTotal"));
        for (size_t j = s; j <= i; ++j) {
            if (Cols[j]->hidden) continue;
            if (!captionWritten && !(!text.empty() && Cols[j]->datatype == "n")) {
                SetHtmlFontStyle();
                htmlfontstyle = "style = \"font-family :" + htmlfontface +
                                ";color:Green;font-size:" + htmlfontsize + "pt\" ";
                AddHtml(" <td  height=\"" + rowheight + "\"   " + htmlfontstyle + "><b>Grand Total</b></td>");
                captionWritten = true;
            } else if (j == i) {
                if (!col.SetFactor) {
                    SetHtmlFontStyle();
                    htmlfontstyle = "style = \"font-family :" + htmlfontface +
                                    ";color:Green;font-size:" + htmlfontsize + "pt;text-align:right;\" ";
                }
                AddHtml(" <td " + GetHtmlNumberId(text) + " height=\"" + rowheight + "\"   " + htmlfontstyle +
                        "><b>" + text + "</b></td>");
            } else {
                AddHtml("<td></td>");
            }
        }
        s = i + 1;
    }
    AddHtml("</tr>");
}

void TSorvoQuery::DispAdvLineHTML(TXMLNode n) {
    for (const TXMLNode& line : n.ChildElements()) {
        AddRows(1);
        AddHtml(HtmlRowStart());
        for (const TXMLNode& cell : line.ChildElements()) {
            const int c = GetColNo(cell.NodeName());
            if (c < 1 || c > static_cast<int>(Cols.size())) continue;
            const std::string v = iviews::HtmlEscape(
                AdvCellValue(cell.Text(), *Cols[static_cast<size_t>(c - 1)], "DispAdvLine"));
            AddHtml(" <td " + GetHtmlNumberId(v) + " height=\"" + rowheight + "\"  >" + v + "</td>");
        }
        AddHtml("</tr>");
    }
}

void TSorvoQuery::DispAdvHeaderHtml() {
    const TXMLNode adv = XTotal ? XTotal.FindNode("adv") : TXMLNode();
    const TXMLNode header = adv ? adv.FindNode("header") : TXMLNode();
    if (!header) return;
    DispAdvLineHTML(header);
    Trace("DispAdvHeader");
    AddHtml(HtmlRowStart());
    AddHtml(" <td  height=\"" + rowheight + "\" ><font color = \"Green\"><b></b> </font> </td>");
    AddHtml("</tr>");
}
