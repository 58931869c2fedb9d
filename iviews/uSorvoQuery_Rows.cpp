// The row loop of a run: the rows of the report queries are walked one by one, filtered, their column
// values computed, and handed to the output hook; related queries are merged by their relation keys and
// copy tables are prepared. The grid writer of one data row lives here too.
#include "iviews/uSorvoQuery.h"

#include <algorithm>
#include <charconv>

#include "data/uDBManager.h"
#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/FixedDecimal.h"
#include "iviews/ValueLists.h"
#include "models/ViewCodes.h"
#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Named constants let a conditional expression pick a reference where a literal would build a
// temporary string.
const std::string kNoValue;
const std::string kZero = "0";
// Event names passed once a cell: made once, not a text a call.
const std::string kBeforePrintCol = "beforeprintcol";
const std::string kBeforeDisplayCol = "beforedisplaycol";
const std::string kAppDesc = "app_desc";
const std::string kWkid = "wkid";
const std::string kOddRow = "o";
const std::string kEvenRow = "e";

// The length of Trim(s), without making the trimmed copy.
size_t TrimmedLength(std::string_view s) {
    // The range from b to e is half open, so " ab " gives 3 - 1 = 2 and a blank text gives 0. The
    // unsigned cast keeps bytes above 127 from comparing as negative and being trimmed as blanks.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return e - b;
}

bool HasUpperCase(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

// A list whose first entry is empty counts as no relations, so the run then reads the first query
// alone.
bool HasRelations(const TStringList& fields) {
    return fields.Count() > 0 && !fields[0].empty();
}

}  // namespace

// Sets up the value lists, totals and query flags, then walks the rows until the data ends or the
// row limit stops it. The closing totals and head rows are written only when the end was reached;
// a walk that stopped early leaves Endoffile false.
void TSorvoQuery::CopyToGrid() {
    if (QueryList.empty()) return;
    TGeneralFunctions& g = gf();
    const bool tracing = TracesSomewhere(g.DoDebug.get());
    if (parser->valuestock) parser->valuestock->InitStock();
    NoAppend = UpperCase(parser->GetVarValue("noappend"));
    CopyTablesAtLoad = UpperCase(parser->GetVarValue("CopyTableName"));
    WkidFound = HasWkidColumn();
    PrepareCopyTables(CopyTablesAtLoad);

    Groupvalue.clear();
    // The index of the last subtotal level, not a count: without levels it is -1, and loops
    // running up to it do nothing.
    Subtotalscnt = static_cast<int>(XTotals.size()) - 1;
    OldValues.Clear();
    NewValues.Clear();
    // With chkgrandtotal set, the grand totals already collected are kept, and WalkAcceptedRow
    // does not add to them.
    if (!chkgrandtotal) Grandtotals.Clear();
    InitValueList(OldValues);
    InitValueList(NewValues);
    InitValueList(Grandtotals);
    RegisterTotalVars();
    filterreccount = 0;
    GroupQuery = !Trim(Code(XMaster, viewcode::kViewGroupField)).empty();
    RebuildTotalsList();
    if (firsttime == "yes") LoadSubTotals();

    if (!purpose.empty()) {
        DbRow = 1;
    } else if (pivot < 0) {
        // A later page of a view paged in SQL takes its starting state from LoadSubTotals; the
        // other cases count rows from 1.
        if (g.pagination_pageno > 1 && g.IViewSQLPagination)
            LoadSubTotals();
        else
            DbRow = 1;
    } else {
        DbRow = 1;
    }

    Endoffile = false;
    if (HasRelations(RelationFields)) {
        // validquerystr holds one letter per query, T when that query has a part in the current
        // row. The walk is over once no T is left: "FT" goes on, "FF" ends.
        SyncRelatedQueries();
    } else {
        // A single query that returned nothing has no row to show.
        validquerystr = QueryList.front()->eof() ? "F" : "T";
    }
    Endoffile = validquerystr.find('T') == std::string::npos;
    parser->RegisterVar("DBRow", 'n', IntToStr(DbRow));
    parser->RegisterVar("Op_StockQty", 'n', "0");
    parser->RegisterVar("Op_StockValue", 'n', "0");
    // Direct printing stops with the queries on their first row and Endoffile set, the state from
    // which CopytoReport can read on.
    if (DirectPrint) return;

    while (!Endoffile) {
        if (tracing) Trace("Row " + IntToStr(DbRow));
        // Only accepted rows count towards the limit. The test comes before EvaluateFilter, so
        // once 100 rows have passed, the next one is neither evaluated nor skipped.
        if (g.PerfIview && pagesize == 0 && filterreccount >= 100) break;
        EvaluateFilter();
        if (!ValidRowFlag) {
            // For a group query the loop does not step the data itself, neither here nor in
            // WalkAcceptedRow; it relies on the group filling for that.
            if (!GroupQuery) NextDataRow();
            continue;
        }
        WalkAcceptedRow();
    }

    if (g.MobileWSFlag || ShowAsJsonForWeb) AttachJsonRows();
    ResetValueList(NewValues, true);
    if (Endoffile) FinishWalk(false);
}

// Keeps the order a row depends on. The subtotal break is checked before UpdateTotals, so the row
// that opens a group does not count in the one before it. OldValues is overwritten only after the
// row is written, because repeat suppression, running totals and the pivot key test compare with
// the previous row. Pivot runs have done their break check and totals in PivotRowValues already.
void TSorvoQuery::WalkAcceptedRow() {
    if (FirstFlag && CallPrintFirstHeading) CallPrintFirstHeading();
    if (pivot < 0) {
        CheckSubTotalBreak();
        if (!chkgrandtotal) UpdateGrandTotal();
    }
    // A pivot row with an unchanged key fills the line it belongs to; a line is added for a new
    // key or while ActiveRow still stands just above the first data row.
    if (pivot < 0 || pivotchanged || ActiveRow == rfixedrow - 1) AddRows(1);
    VActiveRow = ActiveRow;
    if (RunningTotals.Count() > 0 && SubTotalPrinted) UpdateRunningTotals();
    if (CallCopyNewValues) CallCopyNewValues();
    if (pivot < 0) UpdateTotals();
    CopyNewToOldValues();
    if (!GroupQuery) NextDataRow();
}

void TSorvoQuery::FinishWalk(bool continued) {
    TGeneralFunctions& g = gf();
    // A paged run stores the totals as the last row left them; the closing footers below reset them.
    const bool storesState = purpose.empty() && pivot < 0 && g.pagination_pageno != 0 && g.IViewSQLPagination;
    if (storesState) pageState_ = SubTotalStateLines();
    PrintLastTotals();
    if (ShowAsHtml && rowdataHtml.Count() > 0) MoveHtmlRow();
    // Page 3 of 50 rows reaches 150, so with 120 rows in all it is the last page, while page 2
    // with 100 is not. The product is taken in 64 bits so that large page numbers do not overflow.
    // Pivot runs, unpaged runs and page sizes below 1 count as the last page.
    const bool lastPage =
        pivot >= 0 || !g.IViewSQLPagination ||
        static_cast<long long>(g.pagination_pageno) * g.pagination_pagesize >= g.pagination_totalrows ||
        g.pagination_pagesize < 1;
    if (lastPage && IsTrue(Code(XMaster, viewcode::kViewGrandTotal)) && ActiveRow > 0) {
        AddRows(1);
        if (CallDisplayGrandTotal) CallDisplayGrandTotal();
    }
    if (fStringGrid && Level >= 0 && Level < LevelList.Count()) {
        // The level entry keeps the grid position as its first two items. A text that is no number
        // is logged and the rest of the closing work still runs.
        try {
            GridRow = StrToInt(g.GetNthString(LevelList[Level], 1));
            GridCol = StrToInt(g.GetNthString(LevelList[Level], 2));
        } catch (const std::exception& e) {
            ErrorLog("CopyToGrid", e.what());
        }
    }
    UpdatePageSkip();
    if (!fStringGrid && !ShowAsHtml && continued) {
        // A continued walk writes the XML head rows only.
        if (SmartView)
            SetHeadRowSmartViewXML();
        else
            SetHeadRowXML();
    } else if (!fStringGrid && !ShowAsHtml) {
        // The mobile service comes first, then plain views, then smart views. The web JSON head is
        // written on the first run only, and only while structxml is empty.
        if (g.MobileWSFlag)
            SetHeadRowJSON();
        else if (!SmartView)
            SetHeadRowXML();
        else if (!ShowAsJsonForWeb)
            SetHeadRowSmartViewXML();
        else if (firsttime == "yes" && structxml.empty())
            SetHeadRowJSONForWeb();
    }
    if (storesState) {
        // Runs after the footers, but the state was taken into pageState_ before them.
        StoreSubTotals();
        if (fStringGrid) {
            GridRow = rfixedrow;
            GridCol = FirstVisibleColNo;
        }
    }
    if (ShowAsHtml) CompleteHtml();
}

// Takes one accepted row per call: rejected rows are stepped over, and the loop breaks after the
// first that passes. When that step reaches the end of the data, the last totals and the grand
// total follow in the same call. Unlike WalkAcceptedRow, it does not call CallCopyNewValues.
void TSorvoQuery::CopytoReport() {
    if (!fStringGrid) return;
    ActiveRow = fStringGrid->FixedRows - 1;
    while (!Endoffile) {
        EvaluateFilter();
        if (ValidRowFlag) {
            if (FirstFlag && CallPrintFirstHeading) CallPrintFirstHeading();
            CheckSubTotalBreak();
            AddRows(1);
            VActiveRow = ActiveRow;
            if (RunningTotals.Count() > 0 && SubTotalPrinted) UpdateRunningTotals();
            UpdateTotals();
            CopyNewToOldValues();
            if (!GroupQuery) NextDataRow();
            break;
        }
        if (!GroupQuery) NextDataRow();
    }
    if (Endoffile) {
        ResetValueList(NewValues, true);
        PrintLastTotals();
        if (IsTrue(Code(XMaster, viewcode::kViewGrandTotal))) {
            AddRows(1);
            if (CallDisplayGrandTotal) CallDisplayGrandTotal();
        }
    }
}

// Computes the row's values first, since the filter expressions read them as parser variables.
// Then just one test decides: the list of hidden rows if it has entries, else the dynamic filter,
// else the prepared filter. filterreccount grows only for rows that pass.
void TSorvoQuery::EvaluateFilter() {
    if (GroupQuery)
        FillGroupData();
    else if (pivot < 0)
        EvaluateColumnValues();
    else
        PivotRowValues();
    ValidRowFlag = true;
    // Counts rejected rows too, so the numbers in HiddenRows refer to rows as read, not as shown.
    // CopyNewValuesToGrid writes the same number into the row marker.
    ++RecordNo;
    if (HiddenRows && HiddenRows->Count() > 0) {
        if (HiddenRows->IndexOf(IntToStr(RecordNo)) >= 0)
            ValidRowFlag = false;
        else
            ++filterreccount;
        return;
    }
    if (!DynamicFilterExprn.empty()) {
        // Without MatchCase the column values reach the parser lower-cased, so the expression has
        // to be lower-cased as well for its literals to match.
        if (!MatchCase) DynamicFilterExprn = LowerCase(DynamicFilterExprn);
        parser->Evaluate(DynamicFilterExprn);
        // The two filters treat other results differently: here only "t" accepts a row, while the
        // prepared filter below rejects only "F". An empty result therefore hides the row here and
        // keeps it there.
        if (LowerCase(parser->Value()) == "t")
            ++filterreccount;
        else
            ValidRowFlag = false;
        return;
    }
    if (FilterExprn < 0) {
        ++filterreccount;
        return;
    }
    Trace("Evaluating filter expression");
    parser->EvalPrepared(FilterExprn);
    if (UpperCase(parser->Value()) == "F")
        ValidRowFlag = false;
    else
        ++filterreccount;
}

// Works from left to right, and ColumnValue stores each result as a parser variable, so an
// expression sees this row's values for the columns before it.
void TSorvoQuery::EvaluateColumnValues() {
    const bool tracing = TracesSomewhere(gf().DoDebug.get());
    DoEvalExprSet("beforeprintrow", "");
    if (tracing) Trace("Evaluating column values");
    for (int c = 1; c <= static_cast<int>(Cols.size()); ++c) {
        TColData& col = *Cols[static_cast<size_t>(c - 1)];
        ColData = &col;
        std::string v = ColumnValue(c, tracing);
        // The list keeps the value in its own letter case for display; only the parser variable is
        // lower-cased below.
        if (c - 1 < NewValues.Count())
            NewValues.SetStrings(c - 1, v);
        else
            NewValues.Add(v);
        // ColumnValue has stored the value already; the evaluator sees it lower-cased without MatchCase
        // (a value without capitals is stored as it is).
        if (!MatchCase && HasUpperCase(v)) {
            v = LowerCase(v);
            parser->SetVarValue(col.VIndex, col.datatype.empty() ? 'c' : col.datatype[0], v);
        }
        if (tracing) Trace(col.columnname + " = " + v);
    }
}

std::string TSorvoQuery::ColumnValue(int Index) {
    return ColumnValue(Index, TracesSomewhere(gf().DoDebug.get()));
}

// Builds the text in steps: field or expression, fixed decimals, date check, running total, then
// the condition that may blank it. Index counts from 1, while Cols, NewValues and OldValues count
// from 0. The result is also left in the column's parser variable for later expressions.
std::string TSorvoQuery::ColumnValue(int Index, bool tracing) {
    TColData& col = *Cols[static_cast<size_t>(Index - 1)];
    ColData = &col;
    const std::string& T = col.datatype;
    const bool numeric = IsTypeLetter(T, 'n');  // datatype is lower-cased when the column is read
    DoEvalExprSet(kBeforePrintCol, Index - 1 < ColNames.Count() ? ColNames[Index - 1] : kNoValue);
    std::string v;
    // A column with both an expression and a QuerySQLName reads its field here; its expression
    // serves below as a condition, not as the value.
    if (col.exprid < 0 || !col.QuerySQLName.empty()) {
        const int q = col.QIndex;
        // QIndex counts from 1. A query flagged F has no part in this row, so its columns stay
        // empty instead of showing a record that belongs to a later key.
        if (q >= 1 && q <= static_cast<int>(QueryList.size()) &&
            q <= static_cast<int>(validquerystr.size()) && validquerystr[static_cast<size_t>(q - 1)] != 'F')
            QueryList[static_cast<size_t>(q - 1)]->FieldTextTo(col.columnname, v);
        if (numeric && !IsFixedText(v, col.decimals)) v = FixedText(v, col.decimals);
    } else if (col.ComputePost) {
        v.clear();
    } else {
        if (tracing) Trace(col.columnname + " - evaluating expression");
        v = EvalPreparedValue(col.exprid);
        if (numeric) v = FixedText(v, col.decimals);
    }
    if (IsTypeLetter(T, 'd') && !Trim(v).empty()) {
        TDateTime d = 0;
        // A date that can be read keeps its text as it is; the parsed value is not used. An
        // unreadable one is logged and passed through ToShortDateFormat.
        if (!TryStrToDateTime(v, d, DefaultFormatSettings())) {
            ErrorLog("ColumnValue", "'" + v + "' is not a valid date and time");
            v = gf().ToShortDateFormat(DbKind(), v);
        }
    }
    if (col.RunningTotal) {
        try {
            // OldValues still holds the previous accepted row, whose value is the sum so far:
            // "10.50" there and "2.25" now give "12.75" with two decimals. Blank texts count as 0.
            // If either text cannot be read, the error is logged and v keeps the row's own value.
            const std::string old = Index - 1 < OldValues.Count() ? OldValues[Index - 1] : std::string();
            const std::string& a = Trim(v).empty() ? kZero : v;
            const std::string& b = Trim(old).empty() ? kZero : old;
            // Plain decimals add exactly to the fixed text of the floating-point sum.
            std::optional<std::string> exact = iviews::SumWithDecimals(a, b, col.decimals);
            if (exact && IsFixedText(*exact, col.decimals)) {
                v = std::move(*exact);
            } else {
                const double sum =
                    StrToFloat(a, DefaultFormatSettings()) + StrToFloat(b, DefaultFormatSettings());
                v = FloatToStrF(sum, ffFixed, 15, col.decimals, DefaultFormatSettings());
            }
        } catch (const std::exception& e) {
            ErrorLog("ColumnValue", e.what());
        }
    }
    const char letter = T.empty() ? 'c' : T[0];
    if (col.exprid >= 0 && !col.QuerySQLName.empty()) {
        // Stored before the condition is evaluated, so that the expression can test the column's
        // own value, and stored again below because a result of "f" replaces it.
        parser->SetVarValue(col.VIndex, letter, v);
        if (LowerCase(EvalPreparedValue(col.exprid)) == "f") v = numeric ? "0" : "";
    }
    parser->SetVarValue(col.VIndex, letter, v);
    if (tracing) Trace(col.columnname + " = " + v);
    return v;
}

// A negative handle, a failed evaluation and other standard exceptions all give empty text; only
// EExpressionError is passed on to the caller.
std::string TSorvoQuery::EvalPreparedValue(int handle) {
    if (handle < 0) return {};
    try {
        if (!parser->EvalPrepared(handle)) return {};
        return parser->Value();
    } catch (const EExpressionError&) {
        throw;  // no value: the run fails with the refusal (its iview and column named)
    } catch (const std::exception&) {
        return {};
    }
}

std::string TSorvoQuery::EvaluateDisplayExpression(int Exprid) {
    return EvalPreparedValue(Exprid);
}

// Writes the current row into ActiveRow, column c of Cols going to grid cell c, then adds the row
// marker in the last grid column. On the way L collects the number of lines the tallest wrapped
// cell needs, and H whether the row has a value worth a line.
void TSorvoQuery::CopyNewValuesToGrid() {
    TStringGrid* grid = fStringGrid;
    if (!grid) return;
    TGeneralFunctions& g = gf();
    const bool tracing = TracesSomewhere(g.DoDebug.get());
    if (tracing) Trace("Displaying columns");
    if (pivot < 0 || pivotchanged) ++TotPivotRows;
    // A further row of the same key returns to the line where its key began, since wrapped text
    // may have moved ActiveRow below it. LastActiveRow 0 means that no such line is remembered.
    if (pivot > 0 && !pivotchanged && LastActiveRow != 0) ActiveRow = LastActiveRow;
    const TTextMeasurer& measure = DefaultTextMeasurer();
    TFont font;
    font.Name = grid->FontName;
    int L = 1;
    bool H = false;
    std::string W;
    // A fixed text with its decimals is what FormatValue gives back under the point separator unless
    // commas are to be added.
    const bool plainSeparators = g.LocDecimalSeparator == "." && g.LocThousandSeparator != ".";
    const int cols = static_cast<int>(Cols.size());
    for (int c = 1; c <= cols; ++c) {
        TColData& col = *Cols[static_cast<size_t>(c - 1)];
        DoEvalExprSet(kBeforeDisplayCol, c - 1 < ColNames.Count() ? ColNames[c - 1] : kNoValue);
        ColData = &col;
        if (col.displayexprn >= 0 && tracing) Trace(col.columnname + "- evaluating dDisplay expression");
        const std::string& value = c - 1 < NewValues.Count() ? NewValues[c - 1] : kNoValue;
        if (IsTypeLetter(col.datatype, 'n')) {
            double x = 0;
            // A value already in its fixed form needs no reading unless it is to be divided.
            const bool fixed = !col.SetFactor && IsFixedText(value, col.decimals);
            // Starts as true so that a text which cannot be read is logged and then treated as
            // zero, which also blanks it under ZeroOff.
            bool zero = true;
            if (fixed) {
                zero = !iviews::HasNonZeroDigit(value);
            } else if (TryStrToFloat(Trim(Copy(value, 1, 20)), x, DefaultFormatSettings())) {
                zero = x == 0;
            } else {
                ErrorLog("CopyNewValuesToGrid",
                         "'" + Trim(Copy(value, 1, 20)) + "' is not a valid floating point value");
                x = 0;
            }
            if (col.ZeroOff && zero) {
                grid->SetCell(c, ActiveRow, "");
                continue;
            }
            // Zero alone does not set H, so a row with nothing but zeros and empty texts is
            // dropped at the end.
            if (!zero) H = true;
            if (col.SetFactor) x = x / Factor;
            // The cell shows `*shown`: the value itself while it is in its fixed form and nothing below
            // rewrites it, else the text made in `s`.
            std::string s;
            const std::string* shown = &value;
            if (!fixed) {
                s = FloatToStrF(x, ffFixed, 15, col.decimals, DefaultFormatSettings());
                shown = &s;
            }
            if (col.applycomma || !plainSeparators) {
                s = FormatValue(*shown, col.decimals, col.applycomma);
                shown = &s;
            }
            if (col.displayexprn >= 0) {
                int baseVar = -1;
                std::string baseName, baseValue;
                // The display expression of a block names the source column, so that variable is
                // lent the block's value: for "p_v_4_qty" the variable "qty" holds the shown text
                // during the evaluation. The old value is read before RegisterVar overwrites it
                // and put back afterwards.
                if (pivot > 0 && StartsText("p_v_", col.columnname)) {
                    baseName = Copy(col.columnname, LastDelimiter("_", col.columnname) + 1);
                    baseValue = parser->GetVarValue(baseName);
                    baseVar = parser->RegisterVar(baseName, 'n', *shown);
                }
                parser->SetVarValue(col.VIndex, 'n', *shown);
                s = EvaluateDisplayExpression(col.displayexprn);
                shown = &s;
                if (baseVar >= 0) parser->SetVarValue(baseVar, 'n', baseValue);
            }
            if (SameText(col.columnname, kAppDesc) && !col.hidden && !shown->empty()) {
                double code = 0;
                // W is filled when the loop passes a wkid column with text, so that column has to
                // stand to the left of this one. With a wkid column but no value in it the cell
                // stays blank; otherwise the number is turned into its text, "2.00" being looked
                // up as 2.
                if (WkidFound && W.empty())
                    s.clear();
                else
                    s = TryStrToFloat(*shown, code, DefaultFormatSettings())
                            ? g.GetWFString(static_cast<int>(code))
                            : std::string();
                shown = &s;
            }
            grid->SetCell(c, ActiveRow, *shown);
        } else if (col.norepeat && c - 1 < OldValues.Count() && value == OldValues[c - 1] &&
                   !SubTotalPrinted) {
            // the value stands on an earlier line already
        } else {
            if (!value.empty()) H = true;
            int lines = 1;
            if (col.hidden || !WordWrap)
                grid->SetCell(c, ActiveRow, value);
            else
                lines = WriteGridCell(value, ActiveRow, c, col.width, kNoValue, col.displayexprn >= 0);
            if (SameText(col.columnname, kWkid)) W = value;
            L = std::max(L, lines);
        }
        // Width tracking: the widest cell text per column, padded to the column width.
        if (c - 1 < HiColData.Count()) {
            const std::string_view shown = grid->CellText(c, ActiveRow);
            const size_t length = shown.empty() ? 1 : shown.size();
            // Lengths are compared by characters stored, not by drawn width, and an empty cell
            // counts as one. With word wrap the kept text is padded with W until it measures at
            // least the column width, or 150 where none is set.
            if (TrimmedLength(HiColData[c - 1]) < length) {
                std::string t = shown.empty() ? std::string("W") : std::string(shown);
                if (WordWrap) {
                    const int width = col.width <= 0 ? 150 : col.width;
                    while (measure.TextWidth(t, font) < width) t += "W";
                }
                HiColData.SetStrings(c - 1, t);
            }
        }
    }
    const int markerCol = grid->ColCount() - 1;
    // Starts from the marker already in the cell, so a pivot line filled by records 3 and 4 ends
    // up with "[v][RC3RC][v][RC4RC]".
    std::string marker(grid->CellText(markerCol, ActiveRow));
    if (PageSkipColNo != -1 && PageSkipColNo > 0) {
        marker += '[';
        marker += grid->CellText(PageSkipColNo, ActiveRow);
        marker += ']';
    }
    marker += "[v][RC";
    char digits[24];
    marker.append(digits, std::to_chars(digits, digits + sizeof digits, RecordNo).ptr);
    marker += "RC]";
    grid->SetCell(markerCol, ActiveRow, marker);
    colchar = colchar == kOddRow ? kEvenRow : kOddRow;
    // Taken before ActiveRow moves down by the wrapped lines, so it names the top line of the row.
    LastActiveRow = pivot > 0 && (pivotchanged || L > 1) ? ActiveRow : 0;
    ActiveRow += L - 1;
    if (!H) {
        // A row without any value leaves no line: its cells and marker go, and the line is used again.
        for (int r = ActiveRow - L + 1; r <= ActiveRow; ++r)
            if (r >= grid->FixedRows && r < grid->RowCount())
                for (int c = 0; c < grid->ColCount(); ++c) grid->SetCell(c, r, "");
        // With one line at row 7, ActiveRow goes back to 6 and the next added row lands on 7
        // again. The grid keeps at least one row below the fixed ones.
        ActiveRow -= L;
        if (grid->RowCount() > grid->FixedRows + 1) grid->SetRowCount(grid->RowCount() - 1);
    }
    if (IsTrue(Code(XMaster, viewcode::kViewLineSpace))) AddRows(1);
}

void TSorvoQuery::CopyNewToOldValues() {
    for (int i = 0; i < NewValues.Count(); ++i) {
        if (i < OldValues.Count())
            OldValues.SetStrings(i, NewValues[i]);
        else
            OldValues.Add(NewValues[i]);
    }
}

// With relations, only the queries that took part in the row move on; the others keep their record
// until its key is the smallest. With keys 3 and 5 the flags are "TF", and when the first query
// then reads 5 they become "TT".
bool TSorvoQuery::NextDataRow() {
    if (HasRelations(RelationFields)) {
        for (size_t i = 0; i < QueryList.size() && i < validquerystr.size(); ++i)
            if (validquerystr[i] == 'T') NextRecord(*QueryList[i]);
        // SyncRelatedQueries passes over ended queries after the first without touching their
        // flags, so an old T has to be cleared here or the walk would not end.
        for (size_t i = 0; i < QueryList.size() && i < validquerystr.size(); ++i)
            if (QueryList[i]->eof()) validquerystr[i] = 'F';
        SyncRelatedQueries();
        Endoffile = validquerystr.find('T') == std::string::npos;
    } else {
        NextRecord(*QueryList.front());
        Endoffile = QueryList.front()->eof();
    }
    ++DbRow;
    SetDbRowVar();
    return Endoffile;
}

// "DBRow" := DbRow, by the variable's position once it is known (set once a row, twice on a new line).
void TSorvoQuery::SetDbRowVar() {
    // The remembered position is used only while that slot still carries the name; otherwise the
    // variable is registered anew and its position kept.
    if (dbRowVar_ < 0 || dbRowVar_ >= parser->VarCount() || !SameText(parser->VarName(dbRowVar_), "DBRow"))
        dbRowVar_ = parser->RegisterVar("DBRow", 'n', IntToStr(DbRow));
    else
        parser->SetVarValue(dbRowVar_, 'n', IntToStr(DbRow));
}

void TSorvoQuery::NextRecord(TXDS& Q) {
    Q.next();
}

// The row holds every query whose relation key equals the smallest key among the queries not at their
// end (keys compared by code units, lower-cased unless the absolute check is on).
void TSorvoQuery::SyncRelatedQueries() {
    if (validquerystr.size() < QueryList.size()) validquerystr.resize(QueryList.size(), 'F');
    const auto keyOf = [&](size_t query) {
        const std::string field =
            static_cast<int>(query) < RelationFields.Count() ? RelationFields[static_cast<int>(query)] : "";
        std::string k = QueryList[query]->fieldbyname(std::string_view(field)).AsString();
        return AbsCheck ? k : LowerCase(k);
    };
    const bool firstAtEnd = QueryList.front()->eof();
    std::string K = firstAtEnd ? std::string() : keyOf(0);
    validquerystr[0] = firstAtEnd ? 'F' : 'T';
    bool firstExamined = true;
    for (size_t i = 1; i < QueryList.size(); ++i) {
        if (QueryList[i]->eof()) continue;
        const std::string k = keyOf(i);
        // When the first query has ended, K is empty and no key sorts below it, so the first query
        // still open is taken as the smallest without comparing.
        const bool smaller = (firstAtEnd && firstExamined) || k < K;
        firstExamined = false;
        if (smaller) {
            // A smaller key drops all queries before it from the row. Keys b, a, a start as T for
            // the first query and end as "FTT".
            for (size_t j = 0; j < i; ++j) validquerystr[j] = 'F';
            K = k;
            validquerystr[i] = 'T';
        } else {
            validquerystr[i] = k > K ? 'F' : 'T';
        }
    }
}

void TSorvoQuery::PrepareCopyTables(const std::string& names) {
    TGeneralFunctions& g = gf();
    for (int n = 1;; ++n) {
        const std::string table = Trim(g.GetNthString(names, n));
        if (table.empty()) break;
        // The table name comes from a report variable: it reaches SQL only as an identifier.
        if (!IsValidIdent(table)) throw EDatabaseError("Invalid table name " + table);
        const std::string ids = parser->GetVarValue(table + "_ID");
        CopyTable = &GetCopyTable(table);
        CopyTable->setbuffered(true);
        if (!CopyTable->CDS->CommandText().empty()) return;
        CopyRecordIds.Add(ids);
        std::string sql = "SELECT * FROM " + UpperCase(table);
        // Without key columns the condition is the table's own ID equal to 0. With two, CODE and
        // LOC, the text ends in "WHERE CODE = :v1 AND LOC = :v2".
        if (ids.empty()) {
            sql += " WHERE " + table + "ID = 0";
        } else {
            sql += " WHERE ";
            for (int p = 1;; ++p) {
                const std::string column = Trim(g.GetNthString(ids, p));
                if (column.empty()) break;
                // A key column goes into the SQL text by name, so it must be a column of this
                // report and a plain identifier; its value is left to a parameter.
                if (GetColNo(column) < 0 || !IsValidIdent(column))
                    throw EDatabaseError(column + " defined in CopyRecordId is improper");
                if (p > 1) sql += " AND ";
                sql += UpperCase(column) + " = :v" + IntToStr(p);
            }
        }
        CopyTable->CDS->SetCommandText(sql);
    }
}

// Finds the table by name with letter case ignored and creates its data set on first use, so later
// calls get the same one. The reference is to the data set itself, not to the list entry, and
// outlives growth of CopyTables.
TXDS& TSorvoQuery::GetCopyTable(const std::string& name) {
    for (auto& entry : CopyTables)
        if (SameText(entry.first, name)) return *entry.second;
    CopyTables.emplace_back(name, Dbm().GetXDS(nullptr));
    return *CopyTables.back().second;
}

// The report's event hook: events have no effect in this system.
void TSorvoQuery::DoEvalExprSet(const std::string&, const std::string&) {}
