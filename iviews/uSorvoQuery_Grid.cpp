// The report grid: the output hooks per output mode, the grid columns and heading rows, writing a value
// into cells with wrapping, the row markers, and the lookups the engine and the evaluator make on the grid
// and on the result.
#include "iviews/uSorvoQuery.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/ValueLists.h"
#include "models/ViewCodes.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The grid's font, in which cell texts are measured.
TFont GridFont(const TStringGrid& grid) {
    // Only the name is taken over, the rest being TFont's defaults, so measured widths depend on
    // the font name alone. WriteGridCell relies on this when it keeps a letter width per font
    // name.
    TFont f;
    f.Name = grid.FontName;
    return f;
}

// Whether the text holds "~" or CR, the breaks a cell's text is cut at.
bool HasLineBreak(std::string_view text) {
    for (char c : text)
        if (c == '~' || c == '\r') return true;
    return false;
}

// In UTF-8 the second and later bytes of a character have the top bits 10. For "é", bytes C3 A9,
// this answers false for C3 and true for A9, so a cut before A9 would split the character.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the head of Text that CutAtBreak answers: all of it when it has at most Count bytes; else
// up to a first "~" within Count (the mark is deleted from Text); else through the last blank, comma or
// full stop from position 2 to Count; else Count bytes.
size_t BreakLength(std::string& Text, int Count) {
    // Text that fits is answered whole with any "~" still in it, which the caller has to handle.
    // For "ab~cd" and Count 4 the mark is at position 3, so Text becomes "abcd" and the answer is
    // 2.
    if (Count >= static_cast<int>(Text.size())) return Text.size();
    const int p = Pos('~', Text);
    if (p >= 1 && p <= Count) {
        Delete(Text, p, 1);
        return static_cast<size_t>(p - 1);
    }
    // The separator stays at the end of the head: "one two" with Count 5 gives 4, the head being
    // "one " with its blank. A separator at position 1 is not considered.
    for (int i = Count; i > 1; --i) {
        const char c = Text[static_cast<size_t>(i - 1)];
        if (c == ' ' || c == ',' || c == '.') return static_cast<size_t>(i);
    }
    return Count > 0 ? static_cast<size_t>(Count) : 0;
}

}  // namespace

// Binds the output hooks for the mode in force at this moment. The ShowAs flags must therefore be
// set before the call, as changing them later does not rebind anything. Passing the grid already
// held returns at once, while passing null always binds again. The hooks capture this, so they
// must not be called once the object is gone.
void TSorvoQuery::SetStringGrid(TStringGrid* Value) {
    if (Value && Value == fStringGrid) return;
    fStringGrid = Value;
    // The flags are tested before the grid, so an output flag wins even when a grid is given; the
    // XML hooks are left for the case with neither flag nor grid.
    if (ShowAsHtml) {
        CallCopyNewValues = [this] { CopyNewValuesToHTML(); };
        CallDisplayHeader = [this](int totcnt) { DisplayHeaderHTML(totcnt); };
        CallPrintFirstHeading = [this] { PrintFirstHeadingHTML(); };
        CallDisplayGrandTotal = [this] { DisplayGrandTotalHTML(); };
        CallAddCol = [this] { AddColHTML(); };
        CallCreateColumns = [this] { CreateColumnsHTML(); };
        CallDisplayFooter = [this](int totcnt) { DisplayFooterHTML(totcnt); };
        CallDispAdvLine = [this](TXMLNode lines) { DispAdvLineHTML(lines); };
    } else if (ShowAsJson) {
        CallCopyNewValues = [this] { CopyNewValuesToJSON(); };
        CallDisplayHeader = [this](int totcnt) { DisplayHeaderJSON(totcnt); };
        CallPrintFirstHeading = [this] { PrintFirstHeadingJSON(); };
        CallDisplayGrandTotal = [this] { DisplayGrandTotalJSON(); };
        CallAddCol = [this] { AddColJSON(); };
        CallCreateColumns = [this] { CreateColumnsJSON(); };
        CallDisplayFooter = [this](int totcnt) { DisplayFooterJSON(totcnt); };
        CallDispAdvLine = [this](TXMLNode lines) { DispAdvLineJSON(lines); };
    } else if (ShowAsJsonForWeb) {
        CallCopyNewValues = [this] { CopyNewValuesToJSONForWeb(); };
        CallDisplayHeader = [this](int totcnt) { DisplayHeaderJSONForWeb(totcnt); };
        CallPrintFirstHeading = [this] { PrintFirstHeadingJSONForWeb(); };
        CallDisplayGrandTotal = [this] { DisplayGrandTotalJSONForWeb(); };
        CallAddCol = [this] { AddColJSONForWeb(); };
        CallCreateColumns = [this] { CreateColumnsJSONForWeb(); };
        CallDisplayFooter = [this](int totcnt) { DisplayFooterJSONForWeb(totcnt); };
        CallDispAdvLine = [this](TXMLNode lines) { DispAdvLineJSONForWeb(lines); };
    } else if (Value) {
        // Slot-bound hooks: a subclass that overrides the operation takes over the hook.
        CallCopyNewValues = [this] { CopyNewValuesToGrid(); };
        CallDisplayHeader = [this](int totcnt) { DisplayHeader(totcnt); };
        CallPrintFirstHeading = [this] { PrintFirstHeading(); };
        CallDisplayGrandTotal = [this] { DisplayGrandTotal(); };
        CallAddCol = [this] { AddGridColumn(); };
        CallCreateColumns = [this] { CreateColumns(); };
        CallDisplayFooter = [this](int totcnt) { DisplayFooter(totcnt); };
        CallDispAdvLine = [this](TXMLNode lines) { DispAdvLine(lines); };
        // Only the grid mode hands the grid to the parser and sets the parameter hook; the other
        // branches leave both as they were.
        parser->StringGrid = Value;
        CallEnterParams = EnterParams;
    } else {
        CallCopyNewValues = [this] { CopyNewValuesToXML(); };
        CallDisplayHeader = [this](int totcnt) { DisplayHeaderXML(totcnt); };
        CallPrintFirstHeading = [this] { PrintFirstHeadingXML(); };
        CallDisplayGrandTotal = [this] { DisplayGrandTotalXML(); };
        CallAddCol = [this] { AddColXML(); };
        CallCreateColumns = [this] { CreateColumnsXML(); };
        CallDisplayFooter = [this](int totcnt) { DisplayFooterXML(totcnt); };
        CallDispAdvLine = [this](TXMLNode lines) { DispAdvLineXML(lines); };
    }
}

// Prepares the columns for a new output. Grid column 0 is the narrow lead column, the data columns
// follow from 1, and the last column holds the row markers: three columns give a ColCount of 5
// with the marker in column 4. Without a grid the lists, the heading row count and the filter are
// still set up.
void TSorvoQuery::CreateColumns() {
    Trace("Creating Columns");
    TotPivotRows = 0;
    // Read before the rebuild and registered again near the end, so that ActiveCol keeps its value
    // across it.
    const std::string activeCol = parser->GetVarValue("ActiveCol");
    ActiveRow = 0;
    FirstVisibleColNo = 0;
    LastActiveRow = 0;
    OldValues.Clear();
    AlignmentList.Clear();
    HiColData.Clear();
    RunningTotals.Clear();
    TStringGrid* grid = fStringGrid;
    const int cols = static_cast<int>(Cols.size());
    const int marker = cols + 1;
    if (grid) {
        grid->SetColCount(cols + 2);
        // rfixedrow still has its value from before this call; the new one is worked out below and
        // applied to the grid after the headings are written.
        grid->SetRowCount(rfixedrow + 1);
        grid->FixedRows = rfixedrow;
        ActiveRow = grid->FixedRows - 1;
        grid->SetColWidth(0, hideFirstCol && !build ? 1 : 22);
        // The marker column gets the same width of -1 as hidden columns.
        grid->SetColWidth(marker, -1);
        ClearStringGrid();
        grid->SetCell(marker, 0, "[b][l]");
    }

    // The heading needs as many rows as the column heading with the most "~" parts, plus one row
    // if a column is grouped or there is a pivot. "Net~Amount" alone gives 2, and 3 with a group.
    rfixedrow = 1;
    bool grouped = false;
    for (const auto& c : Cols) {
        const int lines =
            static_cast<int>(std::count(c->ColumnHeading.begin(), c->ColumnHeading.end(), '~')) + 1;
        rfixedrow = std::max(rfixedrow, lines);
        if (c->groupno > 0) grouped = true;
    }
    if (grouped || pivot >= 0) ++rfixedrow;

    int lastLine = 0;  // one past the last heading line written
    for (int c = 1; c <= cols; ++c) {
        TColData& col = *Cols[static_cast<size_t>(c - 1)];
        ColData = &col;
        // AlignmentList and HiColData get one entry per column in the order of Cols, and
        // RemovePivotColumns deletes from them by the same index. RunningTotals holds column
        // numbers counted from 1, as text.
        AlignmentList.Add(col.alignment);
        HiColData.Add("");
        if (col.RunningTotal) RunningTotals.Add(IntToStr(c));
        std::string caption = col.ColumnHeading;
        if (ContainsStr(caption, "{")) caption = RePlaceCaption("columncaption", col.ColumnHeading);
        if (!grid) continue;
        // A heading of one row goes to row 0. In a taller heading an unbroken caption goes to row
        // 1, while a wrapped one starts at row 1 only if row 0 is needed for groups or a pivot,
        // and otherwise at row 0.
        const bool breaks = ContainsStr(caption, "~");
        int first = 0, lines = 1;
        if (rfixedrow < 2) {
            if (WordWrap && breaks)
                lines = WriteGridCell(Trim(caption), 0, c, col.width, "", false);
            else
                grid->SetCell(c, 0, Trim(caption));
        } else if (!WordWrap || !breaks) {
            first = 1;
            grid->SetCell(c, 1, Trim(caption));
        } else {
            first = grouped || pivot >= 0 ? 1 : 0;
            // The display expression is switched off, since it would replace the caption with the
            // column's evaluated value.
            lines = WriteGridCell(Trim(caption), first, c, col.width, "", false);
        }
        if (col.hidden || NotInView.IndexOf(col.columnname) >= 0) {
            grid->SetColWidth(c, -1);
        } else {
            grid->SetColWidth(c, col.width);
            // Zero means none found yet, so only the first column in view sets it.
            if (FirstVisibleColNo == 0) FirstVisibleColNo = col.columnno;
        }
        lastLine = std::max(lastLine, first + lines);
        // Room is made while captions wrap; the final number of fixed rows is set after the loop.
        if (lines > grid->FixedRows) {
            grid->SetRowCount(lines + 1);
            grid->FixedRows = lines;
            ActiveRow = lines - 1;
        }
    }

    if (XMaster) XMaster.GetOrAddChild(viewcode::kViewFixedRows).SetText(IntToStr(rfixedrow));
    if (grid) {
        // The heading takes rfixedrow lines; heading text wrapped beyond them is cut, so that the first
        // data line starts clean. Every heading line carries the heading marker.
        grid->SetRowCount(rfixedrow + 1);
        grid->FixedRows = rfixedrow;
        grid->ClearRows(rfixedrow);
        // Row 0 was marked before the loop. Rows past the last heading line written get no marker
        // here, and the test keeps a marker from being added twice.
        for (int r = 1; r < grid->FixedRows && r < lastLine; ++r)
            if (!ContainsStr(grid->Cell(marker, r), "[b][l]"))
                grid->SetCell(marker, r, grid->Cell(marker, r) + "[b][l]");
    }
    parser->RegisterVar("ActiveCol", 'n', activeCol);
    // Stays -1 when the view has no filter text; otherwise the expression is prepared once here.
    FilterExprn = -1;
    const std::string filter = Code(XMaster, viewcode::kViewFilterExpression);
    if (!Trim(filter).empty()) FilterExprn = parser->Prepare(filter);
    // Rests on the last heading row, because AddRows moves on before a row is written: with two
    // fixed rows ActiveRow is 1, and the first AddRows(1) leads to row 2.
    ActiveRow = (grid ? grid->FixedRows : rfixedrow) - 1;
}

// Writes the text into one column from ARow downwards, on as many rows as it needs, and answers
// the number of lines. The grid must be set, as it is used without a test. At least one row is
// kept below the last line written. Rows are added but never inserted, so the cells of other
// columns on these rows stay.
int TSorvoQuery::WriteGridCell(const std::string& Text, int ARow, int ACol, int Width, const std::string&,
                               bool DoDisplayExpr) {
    TStringGrid& grid = *fStringGrid;
    const TTextMeasurer& measure = DefaultTextMeasurer();
    const TFont font = GridFont(grid);
    // Measured again only on first use or when the grid's font name changes.
    if (letterWidth_ < 0 || letterWidthFont_ != font.Name) {
        letterWidth_ = measure.TextWidth("A", font);
        letterWidthFont_ = font.Name;
    }
    const int a = letterWidth_;
    std::string evaluated;
    const std::string* shown = &Text;
    // The evaluated expression takes the place of Text, which is then not shown at all.
    if (DoDisplayExpr && ColData) {
        evaluated = EvaluateDisplayExpression(ColData->displayexprn);
        shown = &evaluated;
    }
    const int marker = grid.ColCount() - 1;
    // A width of zero or less counts as 150. Two letter widths are kept free: with a letter of 8,
    // width 100 leaves 84. A column too narrow for that, such as 16, uses its full width, so the
    // limit stays above zero.
    const int w = Width <= 0 ? 150 : Width;
    const int limit = w > 2 * a ? w - 2 * a : w;
    // A value that fits on one line and holds no break is the one line the loop below would write.
    const bool breaks = HasLineBreak(*shown);
    const int shownWidth = breaks ? 0 : measure.TextWidth(*shown, font);
    if (!breaks && shownWidth < limit) {
        // Another column may already have marked this row, and its marker must stand.
        if (iviews::IsBlankText(grid.CellText(marker, ARow))) grid.SetCell(marker, ARow, "0" + colchar);
        grid.SetCell(ACol, ARow, *shown);
        if (ARow + 1 >= grid.RowCount()) grid.SetRowCount(grid.RowCount() + 1);
        return 1;
    }
    // The lines are cut from the head of Value, which keeps what is left of the text.
    std::string Value = *shown;
    int j = 0;
    do {
        // The longest head of Value narrower than the limit (widths grow with the length), on a
        // character boundary.
        int n = static_cast<int>(Value.size());
        // The first pass reuses the width measured above, which exists only for text without
        // breaks.
        const int width = j == 0 && !breaks ? shownWidth : measure.TextWidth(Value, font);
        if (width >= limit) n = static_cast<int>(measure.FittingLength(Value, font, limit));
        // Steps back while the cut would fall inside a character.
        while (n > 0 && n < static_cast<int>(Value.size()) &&
               IsContinuationByte(Value[static_cast<size_t>(n)]))
            --n;
        // If not even one character fits, ten bytes are taken, or what is left if less. With 0
        // nothing would be cut from Value and the loop would not end.
        if (n == 0) n = 10;
        // The head CutAtBreak answers (it may drop a break mark from Value); a "~" in it ends the line
        // there and is dropped, then a CR in what is left ends the line, the text after the CR going on.
        size_t line = BreakLength(Value, n), restFrom = line;
        if (const size_t tilde = std::string_view(Value.data(), line).find('~'); tilde != std::string::npos) {
            line = tilde;
            restFrom = tilde + 1;
        }
        const size_t cr = std::string_view(Value.data(), line).find('\r');
        grid.SetCell(ACol, ARow, std::string_view(Value.data(), cr == std::string::npos ? line : cr));
        // "0" marks the first line of a value and "1" a continuation. RegisterRow joins the lines
        // again by these leading digits, so they must stay at the start of the marker.
        if (iviews::IsBlankText(grid.CellText(marker, ARow)))
            grid.SetCell(marker, ARow, (j == 0 ? "0" : "1") + colchar);
        ++j;
        ++ARow;
        if (ARow >= grid.RowCount()) grid.SetRowCount(grid.RowCount() + 1);
        if (cr == std::string::npos) {
            Value.erase(0, restFrom);
        } else {
            Value.erase(line, restFrom - line);
            Value.erase(0, cr + 1);
        }
    } while (!iviews::IsBlankText(Value));
    return j;
}

// BreakLength runs before substr, so the head is taken from Text with its mark already deleted.
// The head itself stays in Text for the caller to remove: "ab~cd" with Count 4 answers "ab" and
// leaves "abcd".
std::string TSorvoQuery::CutAtBreak(std::string& Text, int Count) {
    return Text.substr(0, BreakLength(Text, Count));
}

// With DirectView or without a grid only the row position moves on. The row variable is set last,
// after ActiveRow has its new value.
void TSorvoQuery::AddRows(int n) {
    if (!DirectView && fStringGrid) fStringGrid->SetRowCount(fStringGrid->RowCount() + n);
    ActiveRow += n;
    SetDbRowVar();
}

void TSorvoQuery::ClearStringGrid() {
    TStringGrid* grid = fStringGrid;
    if (!grid) return;
    // Heading rows above rfixedrow are kept; the lower bound of 0 guards against a negative count.
    if (rfixedrow < grid->RowCount()) grid->ClearRows(std::max(rfixedrow, 0));
    if (DirectPrint) grid->SetRowCount(grid->FixedRows + 1);
    const std::string colour = gf().IsService ? Code(XMaster, viewcode::kViewHeadRowColor) : gf().GridHead;
    if (!Trim(colour).empty()) {
        // A colour that cannot be read is logged and the grid keeps its former one, so that a bad
        // setting does not stop the output.
        try {
            grid->FixedColor = StringToColor(Trim(colour));
        } catch (const std::exception& e) {
            ErrorLog("ClearStringGrid", e.what());
        }
    }
    // Ends the markers written from here on, so a first line is marked "0o" until colchar changes.
    colchar = "o";
}

// The name is looked up as given, without the lowercasing GetColNo does, and the answer is null if
// it is not found. The column stays owned by Cols, so the pointer must not be kept past its
// removal, for instance by RemovePivotColumns.
pColData TSorvoQuery::GetColData(const std::string& QueryColsName) const {
    const auto it = colDataByName_.find(QueryColsName);
    return it == colDataByName_.end() ? nullptr : Cols[static_cast<size_t>(it->second)].get();
}

// Answers the column number counted from 1, which is also its grid column, or -1. A name that is
// no column is tried as a variable of the parent parser: if that variable holds "Amount", the
// column "amount" is found.
int TSorvoQuery::GetColNo(const std::string& ColName) const {
    auto it = colNoByName_.find(LowerCase(ColName));
    if (it != colNoByName_.end()) return it->second;
    if (ParentParser) {
        const std::string named = ParentParser->GetVarValue(ColName);
        if (!named.empty()) {
            it = colNoByName_.find(LowerCase(named));
            if (it != colNoByName_.end()) return it->second;
        }
    }
    return -1;
}

// Loads the values of a grid row into the parser's variables, joining wrapped lines. A negative
// ARow stands for GridRow. Rows outside the grid's end or without a value marker leave the
// variables untouched.
void TSorvoQuery::RegisterRow(int ARow) {
    TStringGrid* grid = fStringGrid;
    if (!grid) return;
    if (ARow < 0) ARow = GridRow;
    const int markerCol = grid->ColCount() - 1;
    if (ARow >= grid->RowCount()) return;
    const std::string& marker = grid->Cell(markerCol, ARow);
    if (!ContainsStr(marker, "0") && !ContainsStr(marker, "1") && !ContainsStr(marker, "[v]")) return;
    // The first line of the value: the line itself, or for a continuation line the nearest line above
    // whose marker begins with "0" (none past a blank marker).
    int first = ARow;
    if (StartsStr("1", marker)) {
        first = -1;
        for (int r = ARow - 1; r >= 0; --r) {
            const std::string& m = grid->Cell(markerCol, r);
            if (Trim(m).empty()) break;
            if (StartsStr("0", m)) {
                first = r;
                break;
            }
        }
    }
    // With markers "0o", "1o", "1o" and cells "New ", "York" and blank, any of the three rows
    // gives "New York". If no first line was found, the variables are set to empty text instead of
    // keeping the values of another row.
    for (const auto& col : Cols) {
        const int c = GetColNo(col->columnname);
        std::string value;
        if (first >= 0 && c >= 0) {
            value = grid->Cell(c, first);
            for (int r = first + 1; r < grid->RowCount() && StartsStr("1", grid->Cell(markerCol, r)); ++r) {
                const std::string& more = grid->Cell(c, r);
                if (!Trim(more).empty()) value += more;
            }
            value = Trim(value);
        }
        parser->SetVarValue(col->VIndex, col->datatype.empty() ? 'c' : col->datatype[0], value);
    }
}

// RowNo counts data rows from 1; zero, a negative number or one past the end gives empty text. A
// grid is read whenever one is set, otherwise the web JSON or the XML result. Heading and subtotal
// rows must not count, so each form has its own test for them.
std::string TSorvoQuery::GetRCell(const std::string& ColName, int RowNo) {
    if (RowNo == 0) return {};
    int seen = 0;
    if (TStringGrid* grid = fStringGrid) {
        const int c = GetColNo(ColName);
        if (c < 0) return {};
        const int markerCol = grid->ColCount() - 1;
        // The counter moves only on rows whose marker holds "v", as the second test is skipped for
        // the others.
        for (int r = grid->FixedRows; r < grid->RowCount(); ++r)
            if (ContainsStr(grid->Cell(markerCol, r), "v") && ++seen == RowNo)
                return gf().RemoveCommas(grid->Cell(c, r));
        return {};
    }
    if (!ShowAsJsonForWeb) {
        const TXMLNode root = Data.DocumentElement();
        if (!root) return {};
        for (const TXMLNode& row : root.ChildElements()) {
            if (row.NodeName() != "row" || !Code(row, "qorowtype").empty()) continue;
            if (++seen == RowNo) return gf().RemoveCommas(Code(row, ColName));
        }
        return {};
    }
    if (!JsonArray) return {};
    for (const TJSONTree::TMember& m : JsonArray->Members()) {
        // Rows carrying qorowtype, such as subtotals, are not counted.
        if (!m.Node || m.Node->Find("qorowtype")) continue;
        if (++seen == RowNo) {
            const std::string* v = m.Node->FindText(ColName);
            return v ? gf().RemoveCommas(*v) : std::string();
        }
    }
    return {};
}

// Answers ColName from the first data row whose RColName equals Rvalue, or empty text. It reads
// the built result and not the grid.
std::string TSorvoQuery::GetCell(const std::string& ColName, const std::string& RColName,
                                 const std::string& Rvalue) {
    if (ShowAsJsonForWeb) {
        if (!JsonData || !JsonArray) return {};
        const std::string col = LowerCase(ColName), key = LowerCase(RColName), want = LowerCase(Trim(Rvalue));
        for (const TJSONTree::TMember& m : JsonArray->Members()) {
            if (!m.Node || m.Node->Find("qorowtype")) continue;
            const std::string* have = m.Node->FindText(key);
            // A row without the key field compares as empty text, so an empty Rvalue matches it.
            if (LowerCase(Trim(have ? *have : std::string())) != want) continue;
            const std::string* v = m.Node->FindText(col);
            return v ? gf().RemoveCommas(*v) : std::string();
        }
        return {};
    }
    const TXMLNode root = Data.DocumentElement();
    if (!root) return {};
    // Here the value is compared with its case, whereas the web JSON branch above ignores case:
    // "abc" finds "ABC" there but not here.
    const std::string col = LowerCase(ColName), key = LowerCase(RColName), want = Trim(Rvalue);
    for (const TXMLNode& row : root.ChildElements()) {
        if (row.NodeName() != "row" || !Code(row, "qorowtype").empty()) continue;
        if (Trim(Code(row, key)) == want) return gf().RemoveCommas(Code(row, col));
    }
    return {};
}

void TSorvoQuery::HideColumn(const std::string& columnname) {
    if (columnname.empty()) return;
    const int c = GetColNo(columnname);
    if (c < 1 || c > static_cast<int>(Cols.size())) return;
    // The flag makes the column stay hidden when CreateColumns sets the widths again; the grid on
    // show is changed directly below.
    Cols[static_cast<size_t>(c - 1)]->hidden = true;
    if (fStringGrid) fStringGrid->SetColWidth(c, -1);
}

// Drops the columns behind LastDataCol, the index of the last one to keep; -1 means there is
// nothing to remove.
void TSorvoQuery::RemovePivotColumns() {
    if (LastDataCol == -1) return;
    // Goes from the end down, so that erasing a column does not shift those still to be visited.
    for (int i = static_cast<int>(Cols.size()) - 1; i > LastDataCol; --i) {
        const std::string name = Cols[static_cast<size_t>(i)]->columnname;
        if (i < ColNames.Count()) ColNames.Delete(i);
        if (i < AlignmentList.Count()) AlignmentList.Delete(i);
        if (i < HiColData.Count()) HiColData.Delete(i);
        const char letter = 'c';
        // The group and total variables of a removed column are registered anew as empty text, so
        // no old totals remain under its name.
        parser->RegisterVar("group" + name, letter, "");
        parser->RegisterVar("tot" + name, letter, "");
        for (int t = 1; t <= 10; ++t) parser->RegisterVar("tot" + IntToStr(t) + name, letter, "");
        Cols.erase(Cols.begin() + i);
    }
    // The name lookups must be rebuilt after the erasing, or GetColNo and GetColData would still
    // answer places that are gone.
    IndexColumns();
    ClearPivotLists();
    if (TStringGrid* grid = fStringGrid) {
        // The marker column is always the last, so it moves with the new count: four columns left
        // give ColCount 6 and marker column 5. Its width and heading markers have to be set again
        // there.
        grid->SetColCount(static_cast<int>(Cols.size()) + 2);
        grid->SetColWidth(grid->ColCount() - 1, -1);
        for (int r = 0; r < grid->FixedRows; ++r) grid->SetCell(grid->ColCount() - 1, r, "[b][l]");
        ActiveRow = grid->FixedRows - 1;
    }
}
