// The grid-to-HTML file converter and its wiring into the mail sender.
#include "iviews/UConvSGridToHtml.h"

#include <cctype>

#include "data/uDBManager.h"
#include "iviews/HtmlText.h"
#include "iviews/uSorvoQuery.h"
#include "models/ViewCodes.h"
#include "platform/CodePage.h"
#include "platform/Colors.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uXSMTP.h"

using namespace platform;

namespace {

// Renders a report's string grid as HTML lines and writes them as a UTF-16 file. SaveAsHtmlFile
// drives it: WriteHeader, then WriteTable, which calls WritePivotHeader for a pivot report and
// WriteFooter after the grid rows. They all add to the shared Datalist, and the file is created
// only once that list is complete. The look of a data cell comes from CellFontText, which combines
// the row marker in the grid's last column with the column record. EvalCellFont writes its outcome
// into that record, so it must run before the record is read. WireIviewHtmlMail sets up a
// converter when a mail needs the file.
std::string ConvLineAlign(const std::string& a) {
    const std::string l = LowerCase(a);
    return l == "left" || l == "right" ? l : std::string("center");
}

// Column c counts from 1, so its letter is types[c - 1]: with "LRC", column 2 reads 'R' and is
// aligned right. A column beyond the text, or any other letter, is aligned left, so a short type
// text is harmless here. Lower-case letters count as well.
std::string ConvCellAlign(const std::string& types, int c) {
    const char t =
        c >= 1 && c <= static_cast<int>(types.size())
            ? static_cast<char>(std::toupper(static_cast<unsigned char>(types[static_cast<size_t>(c - 1)])))
            : ' ';
    return t == 'R' ? " align=right" : t == 'C' ? " align=center" : " align=left";
}

// The cell text escaped, its blanks as "&nbsp;"; "&nbsp;" for an empty cell; appended to `out`.
void AppendConvCellText(std::string& out, const std::string& text) {
    if (text.empty()) {
        out += "&nbsp;";
        return;
    }
    iviews::AppendHtmlEscaped(out, text, true);
}

std::string ConvCellText(const std::string& text) {
    std::string out;
    AppendConvCellText(out, text);
    return out;
}

// The session's helpers; a converter without a provider uses helpers of the default settings.
const TGeneralFunctions& ConvHelpers(const TQoProvider* p) {
    static const TGeneralFunctions defaults;
    return p && p->dbm && p->dbm->gf ? *p->dbm->gf : defaults;
}

// Cuts the "cl" prefix of a platform colour name so that HTML can read it: "clMaroon" becomes
// "Maroon". A colour that starts with "#" passes unchanged.
std::string DropCl(std::string colour) {
    if (colour.size() >= 2 && LowerCase(colour.substr(0, 2)) == "cl") colour.erase(0, 2);
    return colour;
}

}  // namespace

// Does nothing unless the whole chain from the provider to the debug object and its Msg callback
// is set, so the failure path of SaveAsHtmlFile can call it on a converter that has no provider.
void TConvertStrGridToHTML::TraceMessage(const std::string& s) const {
    if (!QoProvider || !QoProvider->dbm || !QoProvider->dbm->gf) return;
    const TGeneralFunctions& g = *QoProvider->dbm->gf;
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

// The row's marker text sits in the last grid column. The grid must be set and the row must exist,
// so Getcellfontstr tests both before it calls this.
std::string TConvertStrGridToHTML::Marker(int row) const {
    return FStringGrid->Cell(FStringGrid->ColCount() - 1, row);
}

// Order matters here: tWidth must be summed before WriteHeader, because the heading, grid and
// footer tables all use it as their width. All lines are built before the file is opened, so an
// error while rendering creates no file.
void TConvertStrGridToHTML::SaveAsHtmlFile(const std::string& QName, const std::string& FileName) {
    QueryName = QName;
    if (QueryCaption.empty()) QueryCaption = QueryName;
    try {
        if (!FStringGrid) throw Exception("No grid to write");
        Datalist = std::make_unique<TStringList>();
        tWidth = 0;
        // Column 0 is never written, and a hidden column has width -1, so neither counts: widths
        // 100, -1 and 50 for columns 1 to 3 give 150.
        for (int c = 1; c < FStringGrid->ColCount(); ++c)
            if (FStringGrid->ColWidth(c) >= 0) tWidth += FStringGrid->ColWidth(c);
        WriteHeader();
        WriteTable();
        // Written in pieces (a large grid makes a file of many megabytes).
        TFileStream out(FileName, fmCreate);
        // The byte-order mark waits in the first chunk and goes out with the first flush, which
        // for a small page is the one after the loop.
        std::string chunk = ByteOrderMark(TTextEncoding::Utf16LE);
        const auto flush = [&] {
            // A short write counts as a failure too, for example on a full disk; without this test
            // the page would be cut off silently.
            if (out.Write(chunk.data(), static_cast<std::int64_t>(chunk.size())) !=
                static_cast<std::int64_t>(chunk.size()))
                throw EInOutError("Cannot write file \"" + FileName + "\"");
            chunk.clear();
        };
        std::string lines;
        for (int i = 0; i < Datalist->Count(); ++i) {
            lines.append((*Datalist)[i]).append("\r\n");
            // The limit of 262144 bytes is tested after a whole line has been added, so no line is
            // split between two conversions to UTF-16. ASCII text doubles there, so a chunk is
            // then about half a megabyte.
            if (lines.size() >= (1 << 18)) {
                iviews::AppendUtf16LE(chunk, lines);
                lines.clear();
                flush();
            }
        }
        iviews::AppendUtf16LE(chunk, lines);
        flush();
        Datalist.reset();
    } catch (const std::exception& e) {
        // The cause goes to the trace only; the caller sees one fixed message whatever failed.
        // Datalist is released on this path as well as on success.
        TraceMessage(e.what());
        Datalist.reset();
        throw Exception("Unable to create a html file");
    }
}

void TConvertStrGridToHTML::WriteHeader() {
    const std::string W = IntToStr(tWidth);
    // An empty or unknown alignment becomes "center", which is what a mail gets, since
    // WireIviewHtmlMail leaves HdrAlign and FtrAlign unset.
    const std::string a = ConvLineAlign(HdrAlign);
    Datalist->Add(
        "<html><head><style type=\"text/css\">table.myborder { border:1px solid blue;}</style><title>" +
        QueryCaption + "</title></head><body bgcolor=#FFFFFF>");
    Datalist->Add("<center><h3 ><font color=\"Blue\"><u>" + QueryCaption + "</u></font></h3>");
    Datalist->Add("<table align=\"center\" border=\"0\" width=\"" + W + "\" height=\"0\" >");
    const auto line = [&](const char* tag, const char* colour, const std::string& text) {
        Datalist->Add("<tr><td align=\"" + a + "\" width=\"" + W + "\" height=\"24\"><" + tag +
                      "><font color=\"" + colour + "\">" + text + "</font></" + tag + "></td></tr>");
    };
    line("h4", "Orange", fHeading1);
    line("h5", "Blue", fHeading2);
    line("h6", "Orange", fHeading3);
    Datalist->Add("</table>");
}

// Called by WriteTable after the grid's table is closed, so the footer is a table of its own with
// the same total width. The details row is added only when showdetails is set.
void TConvertStrGridToHTML::WriteFooter() {
    const std::string W = IntToStr(tWidth);
    const std::string a = ConvLineAlign(FtrAlign);
    Datalist->Add("<table align=\"center\" border=\"0\" width=\"" + W + "\" height=\"0\" >");
    Datalist->Add("<tr><td align=\"" + a + "\" width=\"" + W +
                  "\" height=\"24\"><h4><font color=\"Orange\">" + ffooter1 + "</font></h4></td></tr>");
    Datalist->Add("<tr><td align=\"" + a + "\" width=\"" + W + "\" height=\"24\"><h5><font color=\"Blue\">" +
                  ffooter2 + "</font></h5></td></tr>");
    if (showdetails)
        Datalist->Add("<tr><td align=\"left\" width=\"" + W +
                      "\" height=\"24\"><h5 align = \"Left\"><font color=\"Blue\">" + fshowdetails +
                      "</font></h5></td></tr>");
    Datalist->Add("</table>");
}

void TConvertStrGridToHTML::WriteTable() {
    const TStringGrid& grid = *FStringGrid;
    // The first letter of each alignment entry is appended to the letters the caller has set, so
    // those already present keep the first columns. This has to happen before WritePivotHeader,
    // which aligns its cells by the same text.
    if (iview)
        for (int i = 0; i < iview->AlignmentList.Count(); ++i)
            if (!iview->AlignmentList[i].empty()) fcolumnsDatatype += iview->AlignmentList[i][0];
    Datalist->Add(" <table border=\"" + IntToStr(fBorderSize) + "\" width=\"" + IntToStr(tWidth) +
                  "\" height=\"0\" class= \"myborder\">");
    int first = 0;
    // In a pivot report WritePivotHeader writes the captions of grid row 0 itself, so the loop
    // starts at row 1 to avoid showing them twice.
    if (pivot >= 0) {
        WritePivotHeader();
        first = 1;
    }
    int size = 11;
    bool alternate = false;
    std::string line;
    for (int r = first; r < grid.RowCount(); ++r) {
        const bool heading = r < grid.FixedRows;
        std::string colour;
        std::string open, close;
        if (heading) {
            Datalist->Add("<tr bgcolor=#55519A>");
            // Each heading row resets the banding, so the first data row below it gets #D9E3FC and
            // the next #F1F1FF. When the pivot header has replaced the only heading row, no reset
            // happens and the banding starts with #F1F1FF.
            alternate = true;
        } else {
            Datalist->Add(alternate ? "<tr bgcolor=#D9E3FC>" : "<tr bgcolor=#F1F1FF>");
            alternate = !alternate;
        }
        const std::string marker = UpperCase(Marker(r));
        const std::string lowerMarker = LowerCase(Marker(r));
        const bool grandTotal = ContainsStr(marker, "[GT]");
        // Besides the grand total, "[U]" and "[ST]" rows are marked. A grand total is tested first
        // below, so a row with several markers is shown as a grand total.
        const bool marked = ContainsStr(marker, "[U]") || grandTotal || ContainsStr(marker, "[ST]");
        const std::string height = IntToStr(grid.RowHeight(r));
        for (int c = 1; c < grid.ColCount(); ++c) {
            // Skips the hidden columns that were also left out of tWidth, so the cell widths
            // written add up to the table's width.
            if (grid.ColWidth(c) == -1) continue;
            open.clear();
            close.clear();
            colour = heading ? "#FFFFFF" : "#000000";
            if (heading) {
                open = "<b>";
                close = "</b>";
            }
            if (marked) {
                if (grandTotal) {
                    open = "<b>";
                    close = "</b>";
                    colour = "Green";
                } else {
                    open = "<b><u>";
                    close = "</u></b>";
                    colour = "maroon";
                }
            }
            if (!heading) {
                // The answer has the form "colour,bold,size" and holds at least its two commas, so
                // it is never blank; a cell without any font gives ",,0".
                const std::string f = CellFontText(c, r, lowerMarker);
                if (!Trim(f).empty()) {
                    const TGeneralFunctions& g = ConvHelpers(QoProvider);
                    colour = g.GetNthString(f, 1);
                    if (!g.GetNthString(f, 2).empty()) {
                        open = "<b>";
                        close = "</b>";
                    }
                    int s = 0;
                    // Turns a font size into pixels: sizes up to 8, including the 0 of a cell
                    // without a font, give 11, and 10 gives 13.
                    if (TryStrToInt(g.GetNthString(f, 3), s)) size = s <= 8 ? 11 : s + 3;
                }
            }
            // The cell's line, built by appends in one reused text.
            line.assign(" <td width=\"")
                .append(IntToStr(grid.ColWidth(c)))
                .append("\" height=\"")
                .append(height)
                .append("\" ")
                .append(heading ? " align=center" : ConvCellAlign(fcolumnsDatatype, c))
                .append("><font color=\"")
                .append(colour)
                .append("\" face=\"")
                .append(grid.FontName)
                .append("\" style = \"font-size:")
                .append(IntToStr(size))
                .append("px\">")
                .append(open);
            AppendConvCellText(line, grid.Cell(c, r));
            line.append(close).append("</font></td>");
            Datalist->Add(line);
        }
        Datalist->Add(" </tr>");
    }
    Datalist->Add(" </table>");
    WriteFooter();
    Datalist->Add("</body>");
    Datalist->Add("</html>");
}

// Writes one heading row in which neighbouring visible columns with the same group heading share a
// cell. Headings A, A, none, B give a cell over two columns, a plain cell with the column's own
// caption, and a cell over one column.
void TConvertStrGridToHTML::WritePivotHeader() {
    const TStringGrid& grid = *FStringGrid;
    const std::string h = IntToStr(grid.RowCount() > 0 ? grid.RowHeight(0) : grid.DefaultRowHeight);
    const std::string font = "<font color=\"#FFFFFF\" face=\"" + grid.FontName + "\" size = 1><b>";
    Datalist->Add("<tr bgcolor=#55519A>");
    std::string pending, pendingKey;  // the group's cell text and its heading
    int count = 0;
    const auto flush = [&] {
        // With no group pending this writes nothing, so it can be called before every plain column
        // and at the end without a test.
        if (count == 0) return;
        Datalist->Add(" <td colspan=\"" + IntToStr(count) + "\" height=\"" + h + "\"  align=center>" + font +
                      pending + "</b></font></td>");
        pending.clear();
        pendingKey.clear();
        count = 0;
    };
    for (size_t k = 0; k < cols.size(); ++k) {
        const TColData& col = *cols[k];
        // A hidden column neither counts in the colspan nor ends the group, so a group continues
        // across it.
        if (col.hidden) continue;
        if (!col.groupheading.empty()) {
            if (count > 0 && pendingKey != col.groupheading) flush();
            pendingKey = col.groupheading;
            // The group of pivot value columns is a value of the data.
            pending = col.pvcolno > 0 ? iviews::HtmlEscape(col.groupheading) : col.groupheading;
            ++count;
            continue;
        }
        // The pending group must be written before this plain column, or the cells would come out
        // in the wrong order.
        flush();
        // The column records count from 0 and the grid's report columns from 1, so record k
        // belongs to grid column k + 1.
        const int c = static_cast<int>(k) + 1;
        const std::string text = grid.Cell(c, 0);
        Datalist->Add(" <td width=\"" + IntToStr(col.width) + "\" height=\"" + h + "\" " +
                      ConvCellAlign(fcolumnsDatatype, c) + ">" + font +
                      (text.empty() ? "&nbsp;" : ConvCellText(text)) + "</b></font></td>");
    }
    // Writes a group that reaches the last column, which no later column has closed.
    flush();
    Datalist->Add(" </tr>");
}

// The marker is read only when the cell is known to exist, as Marker does no checks of its own.
// For a cell outside the grid or the column list the answer is ",,0".
std::string TConvertStrGridToHTML::Getcellfontstr(int cl, int rw) {
    const bool inGrid = FStringGrid && rw >= 0 && rw < FStringGrid->RowCount() && iview && cl >= 1 &&
                        cl <= static_cast<int>(iview->Cols.size());
    return CellFontText(cl, rw, inGrid ? LowerCase(Marker(rw)) : std::string());
}

// Picks the colour in two steps: first from the column's font, for "[v]" rows only, then from a
// marker, which overrides it. Size and weight come from the column record in either case.
std::string TConvertStrGridToHTML::CellFontText(int cl, int rw, const std::string& lowerMarker) {
    std::string colour, bold;
    int size = 0;
    if (FStringGrid && rw >= 0 && rw < FStringGrid->RowCount() && iview && cl >= 1 &&
        cl <= static_cast<int>(iview->Cols.size())) {
        TColData& rec = *iview->Cols[static_cast<size_t>(cl - 1)];
        // EvalCellFont works on coldata rather than looking the record up, so it must be set
        // before the call below.
        coldata = &rec;
        colour = rec.fontcolor;
        std::string m = lowerMarker;
        if (rw < FStringGrid->FixedRows) {
            colour.clear();
        } else if (ContainsStr(m, "[v]")) {
            // A cell font answers "~", which holds no marker, so the tests below leave the
            // column's colour alone. An empty answer brings the row's marker back into play.
            m = rec.cellFont ? EvalCellFont(cl, rw) : rec.font;
            if (m.empty()) m = lowerMarker;  // the row's marker (no cell font changes the grid)
            // Read again because EvalCellFont may just have changed the record; the value taken
            // earlier would be the colour of a previous cell.
            colour = rec.fontcolor;
        } else {
            colour.clear();
        }
        size = rec.fontsize;
        bold = rec.fontbold ? "T" : "";
        const TGeneralFunctions& g = ConvHelpers(QoProvider);
        // The first match wins, so a row whose marker holds both "[l]" and "[st]" is black.
        if (ContainsStr(m, "[l]")) {
            colour = "black";
        } else if (ContainsStr(m, "[bt]") || ContainsStr(m, "[cb]")) {
            colour = "maroon";
        } else if (ContainsStr(m, "[st]")) {
            TColor c = clMaroon;
            try {
                // A subtotal colour that cannot be read must not stop the whole file, so the row
                // falls back to maroon.
                c = StringToColor(g.SubTotalColour(m));
            } catch (const std::exception&) {
                c = clMaroon;
            }
            colour = g.ColorToHtml(c);
        } else if (ContainsStr(m, "[gt]")) {
            colour = "Green";
        }
    }
    return DropCl(colour) + "," + bold + "," + IntToStr(size);
}

// Runs the column's font conditions for one row and stores the resulting font in the column
// record. The answer only tells the caller whether a font was set: "~" if so, "" if the row's
// marker should decide.
std::string TConvertStrGridToHTML::EvalCellFont(int col, int row) {
    std::string result;
    if (!coldata || !iview || FStringGrid->Cell(col, row).empty()) return result;
    TColData& rec = *coldata;
    iview->RegisterRow(row, *FStringGrid);
    const TGeneralFunctions& g = ConvHelpers(QoProvider);
    for (const platform::TXMLNode& cond : rec.cellFont.ChildElements()) {
        iview->parser->Evaluate(cond.Text());
        // The first condition that gives "T" wins and ends the walk; later conditions are not
        // evaluated. The style flags must be exactly "t", in lower case.
        if (UpperCase(iview->parser->Value()) == "T") {
            const std::string style = cond.Attribute("textstyle");
            rec.fontname = g.GetNthString(style, 1);
            rec.fontbold = g.GetNthString(style, 2) == "t";
            rec.fontitalic = g.GetNthString(style, 3) == "t";
            rec.fontunderline = g.GetNthString(style, 4) == "t";
            rec.fontcolor = g.GetNthString(style, 5);
            return "~";
        }
        // The condition failed and the column has no font of its own, so what an earlier row left
        // in the record is cleared. Without this, one match would colour the rows after it.
        if (rec.font.empty()) {
            rec.fontname.clear();
            rec.fontcolor.clear();
            rec.fontbold = rec.fontitalic = rec.fontunderline = rec.fontstrike = false;
            rec.fontsize = 8;
            continue;
        }
        // The condition failed but the column has its own font, which is restored from its text.
        // The first character of that text is dropped; the text is not empty here, so substr(1) is
        // in range.
        const std::string f = rec.font.substr(1);
        const auto flag = [&](int position) { return LowerCase(g.GetNthString(f, position)) == "true"; };
        // The name also loses its first character; the min keeps the position in range when the
        // name is empty.
        rec.fontname = g.GetNthString(f, 1).substr(std::min<size_t>(1, g.GetNthString(f, 1).size()));
        int size = 0;
        if (TryStrToInt(g.GetNthString(f, 2), size)) rec.fontsize = size;
        rec.fontcolor = g.GetNthString(f, 3);
        rec.fontbold = flag(5);
        rec.fontitalic = flag(6);
        rec.fontunderline = flag(7);
        // The last field carries one extra character at its end, which is cut before the
        // comparison with "true".
        std::string strike = g.GetNthString(f, 8);
        if (!strike.empty()) strike.pop_back();
        rec.fontstrike = LowerCase(strike) == "true";
        result = "~";
    }
    return result;
}

// Both hooks keep plain pointers to the sender and the query, so the two objects must still exist
// when a hook runs. The hooks read headings, grid and caption at that moment, not when they are
// wired.
void WireIviewHtmlMail(TXSMTP& smtp, TSorvoQuery& query) {
    TSorvoQuery* q = &query;
    smtp.OnLoadIviewHeadings = [q](std::string& head1, std::string& head2, std::string& head3,
                                   std::string& caption) {
        const auto heading = [q](const char* code) {
            const platform::TXMLNode n = q->XMaster ? q->XMaster.FindNode(code) : platform::TXMLNode();
            const std::string text = n ? n.InnerText() : std::string();
            // Only a heading that contains "{" goes through the caption replacement; a missing
            // definition or node gives an empty heading.
            return ContainsStr(text, "{") ? q->RePlaceCaption("headercaption", text) : text;
        };
        head1 = heading(viewcode::kViewReportHeading1);
        head2 = heading(viewcode::kViewReportHeading2);
        head3 = heading(viewcode::kViewReportHeading3);
        if (caption.empty()) caption = q->QueryCaption;
    };
    TXSMTP* m = &smtp;
    smtp.OnWriteIviewHtml = [q, m](const std::string& file) {
        // The sender's own grid takes precedence over the query's; with neither there is nothing
        // to attach, and the hook raises.
        const TStringGrid* grid = m->sg ? m->sg : q->StringGrid();
        if (!grid) throw Exception("The iview has no report grid to write");
        TConvertStrGridToHTML conv;
        conv.fHeading1 = m->Heading1;
        conv.fHeading2 = m->Heading2;
        conv.fHeading3 = m->Heading3;
        conv.iview = q;
        conv.QoProvider = q->QoProvider;
        // The converter owns its grid, so it gets a copy and the report's grid stays with its
        // owner. The column records below are shared instead, so EvalCellFont changes the query's
        // own records.
        conv.FStringGrid = std::make_unique<TStringGrid>(*grid);
        conv.fBorderSize = m->BorderSize;
        // The caption falls back from the mail's to the query's, and SaveAsHtmlFile uses
        // StructName if both are empty.
        conv.QueryCaption = m->StructCaption.empty() ? q->QueryCaption : m->StructCaption;
        for (const auto& col : q->Cols) conv.cols.push_back(col.get());
        conv.pivot = q->pivot;
        conv.fcolumnsDatatype = m->ColumnsDatatype;
        conv.ForMail = true;
        conv.SaveAsHtmlFile(m->StructName, file);
    };
}
