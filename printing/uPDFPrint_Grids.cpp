// Grids of a print format: the title and foot lines prepared per data source, the column list the data
// sources wrap cells to, the build of a grid piece on a band and the filling of its rows while the page is
// written.
//
// A grid piece is a grid panel with one row of items per column (cell label, frame, left, bottom and right
// line) that the panel prints once per row. Before each row the cells take their texts (title cells, record
// values or result-line values from the piece's `startrow` on), and the lines their colours: title rows
// framed in black with the headline on, the lines of one wrapped record merged into one frame, and a
// closing line under the last row of the piece.
//
// Lists of the format (`colnames`, `colwidths`, `coltypes`, `heading`) are items each followed by ",";
// they are read whole.
#include "printing/uPDFPrint.h"

#include <algorithm>
#include <cmath>

#include "foundation/uGeneralFunctions.h"
#include "platform/Colors.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// The next item of a list being consumed; "" when the list is used up.
std::string NextItem(const std::vector<std::string>& items, size_t& at) {
    return at < items.size() ? items[at++] : std::string();
}

// Widths of `colwidths`: the item before the final comma must be there, so a list without its final comma
// gives an empty last width (a conversion error).
std::string NextWidth(const std::string& list, size_t& pos) {
    const size_t comma = list.find(',', pos);
    if (comma == std::string::npos) {
        pos = list.size();
        return std::string();
    }
    std::string item = list.substr(pos, comma - pos);
    pos = comma + 1;
    return item;
}

// The name part of a line: the text before its first comma.
std::string_view NamePart(std::string_view line) {
    return line.substr(0, line.find(','));
}

void KeepLinesOf(const TStringList& from, const std::string& name, TStringList& to) {
    to.Clear();
    for (int i = 0; i < from.Count(); ++i)
        if (NamePart(from[i]) == name) to.Add(from[i]);
}

// The positions of the source's lines (they are not copied: a grid's rows are held once).
void KeepPositionsOf(const TStringList& from, const std::string& name, std::vector<int>& to) {
    to.clear();
    for (int i = 0; i < from.Count(); ++i)
        if (NamePart(from[i]) == name) to.push_back(i);
}

// The first content control whose lower-cased `datasource` equals the source, as a data-source name in
// lower case finds its grid.
TXMLNode GridOfSource(const TXMLNode& root, const std::string& source) {
    const TXMLNode page = root.FindNode("page");
    const TXMLNode controls = page ? page.FindNode("controls") : TXMLNode();
    if (!controls) return {};
    for (const TXMLNode& group : controls.ChildElements())
        for (const TXMLNode& c : group.ChildElements())
            if (LowerCase(c.Attribute("datasource")) == source) return c;
    return {};
}

bool IsOff(const std::string& v) {
    return SameText(v, "false");
}

std::string AlignmentCode(TTextAlign a) {
    return a == TTextAlign::Right ? "r" : a == TTextAlign::Center ? "c" : "l";
}

}  // namespace

std::vector<std::string> TPDFPrint::ClosedItems(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find(separator, pos);
        if (end == std::string::npos) {
            items.push_back(text.substr(pos));
            break;
        }
        items.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return items;
}

// ---- titles, foot lines and the column list of a data source

std::string TPDFPrint::GetWrapPiece(std::string& rest, int count) {
    count = std::max(count, 1);  // a piece takes one character at least, so that the rest gets used up
    if (count >= static_cast<int>(rest.size())) {
        found = true;
        return rest;
    }
    const std::string head = rest.substr(0, count);
    const size_t sep = head.find_last_of(" ,.");
    // A separator at the first position would give a piece of one character: all `count` characters then.
    if (sep != std::string::npos && sep + 1 > 1) return head.substr(0, sep + 1);
    return head;
}

void TPDFPrint::PrepareGridTitles(const std::string& source) {
    TXMLNode grid = GridOfSource(enode, source);
    if (!grid) return;
    const std::string fr = grid.Attribute("fixedrows");
    fixedrows = fr.empty() ? 0 : StrToInt(fr);
    const std::vector<std::string> headings = ClosedItems(grid.Attribute("heading"), ',');
    const std::string widths = grid.Attribute("colwidths");
    std::string face;
    if (!ControlFontName(grid.Attribute("fontname"), face)) face = "Arial";
    const std::string size = grid.Attribute("fontsize");
    // The measuring size: the integer part of three quarters of the font size; 1 at least, so that a
    // small font gives a line length instead of a division by zero.
    const int fs = std::max(1, static_cast<int>(std::trunc((size.empty() ? 0 : StrToInt(size)) * 0.75)));

    if (grid.Attribute("showtitle").empty()) grid.SetAttribute("showtitle", "true");
    const bool showTitle = !IsOff(grid.Attribute("showtitle"));
    if (grid.Attribute("headline").empty()) grid.SetAttribute("headline", "true");
    const bool headline = !IsOff(grid.Attribute("headline"));
    if (grid.Attribute("footline").empty()) grid.SetAttribute("footline", "true");
    const bool footline = !IsOff(grid.Attribute("footline"));

    std::vector<std::vector<std::string>> columns;  // the lines of each heading
    bool wrapping = false;
    size_t widthAt = 0;
    for (const std::string& heading : headings) {
        const int w = StrToInt(NextWidth(widths, widthAt));
        const double m = MeasureText(heading, face, fs);
        const double needed = m + std::round(m * 0.25);
        std::vector<std::string> lines;
        if (needed <= w && !wrapping) {
            lines.push_back(heading);
        } else {
            wrapping = true;
            if (w == 0) {
                lines.push_back(heading);
            } else {
                const int length = (needed <= w ? w / 8 : w / fs) + 2;
                std::string rest = heading;
                found = false;
                while (!found) {
                    const std::string piece = GetWrapPiece(rest, length);
                    lines.push_back(piece);
                    rest.erase(0, piece.size());
                }
            }
        }
        columns.push_back(lines);
    }
    size_t rows = 1;
    for (const auto& c : columns) rows = std::max(rows, c.size());
    for (size_t k = 0; k < rows; ++k) {
        std::string line = source + "," + (k == 0 && headline ? "T" : "F") + "$$";
        for (const auto& c : columns) {
            const std::string cell = k < c.size() ? c[k] : std::string();
            line += (cell.empty() ? "eieie" : cell) + "$$";
        }
        grid_titles.Add(line + "eieie$$");
    }
    title_rows = showTitle ? static_cast<int>(rows) : 0;
    grid_foot.Add(source + "," + (footline ? "T$$" : "F$$"));
}

std::unique_ptr<TStringList> TPDFPrint::GetGridColumns(const std::string& source) {
    auto list = std::make_unique<TStringList>();
    const TXMLNode grid = GridOfSource(enode, source);
    if (!grid) return list;
    const std::vector<std::string> names = ClosedItems(grid.Attribute("colnames"), ','),
                                   widths = ClosedItems(grid.Attribute("colwidths"), ','),
                                   types = ClosedItems(grid.Attribute("coltypes"), ',');
    size_t w = 0, t = 0;
    for (const std::string& name : names)
        list->Add(name + "," + NextItem(widths, w) + "," + NextItem(types, t));
    if (!grid.Attribute("fontsize").empty()) list->Add("fontsize," + grid.Attribute("fontsize"));
    if (!grid.Attribute("fontname").empty()) list->Add("fontname," + grid.Attribute("fontname"));
    return list;
}

// ---- the build of a grid piece

void TPDFPrint::DrawGrid(pdfpack::TPRLayoutPanel& band, TXMLNode node) {
    const int left = StrToInt(node.Attribute("left")), top = StrToInt(node.Attribute("top"));
    if (node.Attribute("rows").empty()) return;
    const int rows = StrToInt(node.Attribute("rows"));
    if (node.Attribute("showemptyg").empty()) node.SetAttribute("showemptyg", "true");
    if (IsOff(node.Attribute("showemptyg")) && node.Attribute("rows") == node.Attribute("trcount")) return;
    const std::string cols = node.Attribute("cols"), colnames = node.Attribute("colnames");
    if (cols.empty() || colnames.empty()) return;
    const int colCount = StrToInt(cols);
    if (static_cast<int>(ClosedItems(colnames, ',').size()) < colCount)
        throw Exception("The grid " + node.Attribute("name") + " names fewer columns than " + cols);
    const int rowHeight = StrToInt(node.Attribute("rowheight"));
    const std::string name = node.Attribute("name"), source = node.Attribute("datasource");

    Grid_props.Add(cols + "," + colnames);
    Grid_Start_Pos.Add(node.Attribute("startrow"));
    Grid_Title.Add(node.Attribute("heading"));
    grid_title_color.Add(node.Attribute("titlecolor"));
    grid_count_pos.Add(name + "=" + IntToStr(Grid_props.Count() - 1));
    if (node.Attribute("headline").empty()) node.SetAttribute("headline", "true");
    grid_title_rcount.Add(node.Attribute("trcount") +
                          (SameText(node.Attribute("headline"), "true") ? ",1" : ",0"));

    auto& grid = band.Add<pdfpack::TPRGridPanel>(*AOwner, name);
    Trace("          " + name + "= Table");
    grid.Top = top;
    grid.Height = pdfpack::ClampToInt(static_cast<long long>(rows) * rowHeight);
    grid.Left = left;
    grid.Visible = true;
    grid.Tag = source.empty() ? 0 : 1;
    grid_Data_source.Add(source);
    grid.RowCount = rows;
    const int piece = Grid_props.Count() - 1;
    auto cells = std::make_shared<std::vector<TGridCells>>();
    grid.BeforePrint = [this, piece](pdfpack::TPRGridPanel& panel) { GridBeforePrint(panel, piece); };
    grid.BeforePrintChild = [this, cells](pdfpack::TPRGridPanel& panel, int) {
        GridBeforePrintChild(panel, *cells);
    };
    grid.AfterPrint = [this](pdfpack::TPRGridPanel& panel) { GridAfterPrint(panel); };

    const std::string widths = node.Attribute("colwidths");
    const std::vector<std::string> types = ClosedItems(node.Attribute("coltypes"), ',');
    const std::string switchH =
        node.HasAttribute("showhg") ? node.Attribute("showhg") : node.Attribute("showg");
    const std::string switchV =
        node.HasAttribute("showvg") ? node.Attribute("showvg") : node.Attribute("showg");
    const TColor lineColor = StringToColor(node.Attribute("linecolor"));
    const TColor horizontal = SameText(switchH, "true") ? lineColor : clWhite;
    const TColor vertical = SameText(switchV, "true") ? lineColor : clWhite;
    std::string face;
    const bool knownFace = ControlFontName(node.Attribute("fontname"), face);
    const int fontSize = StrToInt(node.Attribute("fontsize"));
    const TColor fontColor = StringToColor(node.Attribute("fontcolor"));
    size_t widthAt = 0, typeAt = 0;
    long long x = 2, total = 0;
    auto line = [&](const std::string& suffix, long long left, int top, long long width, int height,
                    TColor color) {
        auto& r = grid.Add<pdfpack::TPRRect>(*AOwner, name + suffix);
        r.Left = pdfpack::ClampToInt(left), r.Top = top, r.Width = pdfpack::ClampToInt(width),
        r.Height = height;
        r.LineWidth = 0;
        r.LineColor = color;
        r.Visible = true;
        return &r;
    };
    for (int i = 0; i < colCount; ++i) {
        const int w = StrToInt(NextWidth(widths, widthAt));
        const std::string type = NextItem(types, typeAt);
        const std::string n = IntToStr(i);
        auto& label = grid.Add<pdfpack::TPRLabel>(*AOwner, name + "_" + n);
        label.Width = w;
        label.Left = pdfpack::ClampToInt(x);
        label.Height = rowHeight;
        label.Caption = label.Name();
        label.Visible = true;
        if (knownFace) label.Font.Name = face;
        label.Font.Size = 10;
        if (fontSize > 0) label.Font.Size = fontSize;
        label.Font.Color = fontColor;
        label.Alignment = SameText(type, "n") ? TTextAlign::Right : TTextAlign::Left;
        pdfpack::TPRRect* frame =
            line("_b_" + n, x - 2, 0, w + 2LL, pdfpack::ClampToInt(rowHeight + 1LL), horizontal);
        pdfpack::TPRRect* leftLine =
            line("_bl_" + n, x - 2, 0, 1, pdfpack::ClampToInt(rowHeight + 1LL), vertical);
        pdfpack::TPRRect* bottom = line("_bb_" + n, x - 2, rowHeight, w + 2LL, 1, horizontal);
        line("_br_" + n, x + w - 1, 0, 1, pdfpack::ClampToInt(rowHeight + 1LL), vertical);
        if (IsOff(switchV)) {
            leftLine->Top = 1;
            leftLine->Height = rowHeight;
            leftLine->LineColor = clWhite;
        }
        grid.BringToFront(*leftLine);
        cells->push_back({&label, frame, leftLine, bottom});
        if (label.Alignment == TTextAlign::Right) label.Left = pdfpack::ClampToInt(label.Left - 2LL);
        label.Top = 2;
        x += w + 1LL;
        total += w;
    }
    grid.Width = pdfpack::ClampToInt(total + 10);
}

// ---- printing the rows

void TPDFPrint::GridBeforePrint(pdfpack::TPRGridPanel& grid, int piece) {
    title_row = 0;
    tot_print_row = 0;
    GridCount = piece;  // the piece's line of grid_count_pos
    current_row = StrToInt(Grid_Start_Pos[GridCount]);
    const std::string& props = Grid_props[GridCount];
    const size_t comma = props.find(',');
    gridColumnNames_ = ClosedItems(comma == std::string::npos ? "" : props.substr(comma + 1), ',');
    if (grid.Tag == 1) {
        const std::string d = LowerCase(grid_Data_source[GridCount]);
        // The lines do not change once the data sources ran: the pieces of one grid share them.
        if (!gridLinesOf_ || *gridLinesOf_ != d) {
            KeepPositionsOf(*FromSQLResultSet, d, FromSQLGridResultSet);
            KeepLinesOf(grid_titles, d, g_curr_titles);
            KeepLinesOf(grid_foot, d, g_curr_foot);
            gridLinesOf_ = d;
        }
        // Only a data source whose name is in lower case prepares the titles and foot of its grid.
        if (g_curr_foot.Count() == 0) Trace("          " + grid.Name() + ": no data source named " + d);
    }
}

void TPDFPrint::GridBeforePrintChild(pdfpack::TPRGridPanel& grid, const std::vector<TGridCells>& cells) {
    static const std::string kNoColumn;  // a cell beyond the piece's `colnames`
    const std::vector<std::string>& names = gridColumnNames_;
    const std::string& rc = grid_title_rcount[GridCount];
    title_rows = StrToInt(rc.substr(0, rc.find(',')));
    const bool headline = EndsStr(",1", rc);
    // A record grid before any data-source grid has no title lines: all its rows are data rows.
    if (grid.Tag == 0 && g_curr_titles.Count() == 0) title_rows = 0;
    const bool titleRow = title_row < title_rows;
    if (titleRow) {
        const std::string l = title_row < g_curr_titles.Count() ? g_curr_titles[title_row] : std::string();
        const size_t c = l.find(',');
        titlestring = c == std::string::npos ? std::string() : Trim(l.substr(c + 1));
        pline = titlestring.substr(0, 1);
        titlestring = Trim(titlestring.size() > 3 ? titlestring.substr(3) : std::string());
    } else {
        pline = "T";
    }
    const bool pastData = current_row >= GridLineCount() + title_rows;
    const bool lastRow = tot_print_row == grid.RowCount - 1;
    const int rowHeight = grid.RowCount > 0 ? grid.Height / grid.RowCount : 0;
    // the columns the piece was built with (its `cols`)
    for (size_t k = 0; k < cells.size(); ++k) {
        const int i = static_cast<int>(k);
        pdfpack::TPRLabel* const label = cells[k].label;
        pdfpack::TPRRect *const frame = cells[k].frame, *const leftLine = cells[k].left,
                                *const bottom = cells[k].bottom;
        const std::string& column = static_cast<size_t>(i) < names.size() ? names[i] : kNoColumn;
        std::string text;
        if (titleRow) {
            const size_t end = titlestring.find("$$");
            text = titlestring.substr(0, end);
            titlestring = end == std::string::npos ? std::string() : titlestring.substr(end + 2);
            if (text == "eieie") text.clear();
        } else if (grid.Tag == 0) {
            text = storedata ? storedata->GetFieldValue(column, current_row) : std::string();
        } else {
            text = GetGridValue(column, current_row);
        }
        // The first row's entries are the ones read: later rows add none.
        if (column_Alignment.Count() <= i) {
            column_Alignment.Add(AlignmentCode(label->Alignment));
            column_color.Add(ColorToString(label->Font.Color));
            columnColors_.push_back(StringToColor(column_color[i]));
        }
        if (titleRow) {
            label->Caption = std::move(text);
            label->Alignment = TTextAlign::Center;
            label->Font.Style |= fsBold;
            label->Font.Color = StringToColor(grid_title_color[GridCount]);
        } else {
            const std::string& a = column_Alignment[i];
            if (a == "c") {
                label->Alignment = TTextAlign::Center;
                label->Caption = std::move(text);
            } else if (a == "r") {
                label->Alignment = TTextAlign::Right;
                label->Caption = " " + G().InsertCommas(text) + " ";
            } else {
                label->Alignment = TTextAlign::Left;
                label->Caption = std::move(text);
            }
            label->Font.Style &= ~fsBold;
            label->Font.Color = columnColors_[k];
        }
        if (tot_print_row == 0 || current_row == 0) {
            bcolor = b1color = frame->LineColor;
            bbcolor = b2color = bottom->LineColor;
            blcolor = b3color = leftLine->LineColor;
        }
        if (headline) {
            if (titleRow) {
                bcolor = bbcolor = clBlack;
            } else {
                bcolor = b1color, bbcolor = b2color, blcolor = b3color;
            }
        }
        frame->LineColor = bcolor;
        bottom->LineColor = bbcolor;
        frame->Visible = bottom->Visible = true;
        if ((!titleRow && title_row > title_rows && !IsRecordStart(current_row)) ||
            (titleRow && pline == "F")) {
            frame->LineColor = bottom->LineColor = clWhite;
            leftLine->LineColor = blcolor;
            grid.BringToFront(*leftLine);
        }
        if (!titleRow && title_row == title_rows && headline) frame->LineColor = bottom->LineColor = clBlack;
        if ((lastRow || pastData) && g_curr_foot.Count() > 0) {
            const std::string& f = g_curr_foot[0];
            const size_t c = f.find(',');
            pfline = c == std::string::npos ? std::string() : f.substr(c + 1, 1);
            if (pfline == "T") {
                bottom->LineColor = clBlack;
                grid.BringToFront(*bottom);
            } else {
                bottom->LineColor = clWhite;
                grid.BringToFront(*leftLine);
            }
        }
        // Above another row, a bottom line drawn right after its frame and in its colour is painted over:
        // its lower edge is the frame's, its upper edge and ends the next row's frame (always drawn).
        const bool traced = bottom->Left == frame->Left && bottom->Width == frame->Width &&
                            bottom->Top == frame->Top + rowHeight && bottom->Height <= frame->Height &&
                            bottom->Top + bottom->Height == frame->Top + frame->Height;
        if (!lastRow && traced && bottom->LineColor == frame->LineColor &&
            bottom->LineWidth == frame->LineWidth && bottom->LineStyle == frame->LineStyle &&
            grid.DrawnRightAfter(*frame, *bottom))
            bottom->Visible = false;
    }
    ++title_row;
    ++current_row;
    ++tot_print_row;
}

void TPDFPrint::GridAfterPrint(pdfpack::TPRGridPanel&) {
    column_Alignment.Clear();
    column_color.Clear();
    columnColors_.clear();
}

std::string TPDFPrint::GetGridValue(const std::string& column, int row) {
    if (row < title_rows || row >= title_rows + GridLineCount()) return {};
    try {
        const std::string& line = GridLine(row - title_rows);
        const size_t comma = line.find(',');
        // The pairs after the first comma; the flag in front of them names no column.
        std::string_view rest =
            comma == std::string::npos ? std::string_view() : std::string_view(line).substr(comma + 1);
        while (rest.find_first_not_of(' ') != std::string_view::npos) {
            const size_t end = rest.find("$$");
            const std::string_view pair = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
            const size_t sep = pair.find("__");
            if (sep != std::string_view::npos && SameText(pair.substr(0, sep), column))
                return std::string(pair.substr(sep + 2, 100));
        }
    } catch (const std::exception& e) {
        Log("GetGridValue", e.what());
    }
    return {};
}

bool TPDFPrint::IsRecordStart(int row) {
    if (row < title_rows || row >= title_rows + GridLineCount()) return true;
    const std::string& line = GridLine(row - title_rows);
    const size_t first = line.find(',');
    if (first == std::string::npos) return true;
    const size_t second = line.find(',', first + 1);
    return line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1) !=
           "F";
}
