// Pivot reports: the columns before the pivot column are the key of an output line, the pivot column's
// value names a block, and the columns after it are repeated once per distinct pivot value, so that all
// rows with the same key fill one line across the blocks. Blocks are appended as "p_v_" columns the
// first time their pivot value appears; each block column gets its grid column and its totals.
#include "iviews/uSorvoQuery.h"

#include <algorithm>

#include "iviews/FixedDecimal.h"
#include "iviews/ValueLists.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

using iviews::EntryAt;
using iviews::SetEntry;

// a + b with empty text counting as 0.
std::string PivotSum(const std::string& a, const std::string& b) {
    return iviews::SumText(a.empty() ? "0" : a, b.empty() ? "0" : b);
}

}  // namespace

// A row without a pivot value ends here with pivotchanged false and opens no new line. After that
// the order matters: PivotKeyValues sets pivotchanged, the subtotal break is checked while the
// totals hold earlier rows only, and then PivotKeyTotals adds the new key.
void TSorvoQuery::PivotRowValues() {
    pivotchanged = false;
    const std::string P = ColumnValue(pivot + 1);
    if (P.empty()) return;
    PivotKeyValues();
    if (FirstFlag && CallPrintFirstHeading) CallPrintFirstHeading();
    if (pivotchanged) CheckSubTotalBreak();
    PivotKeyTotals();
    SetEntry(NewValues, pivot, P);
    // Pivot values are told apart as the value list does: letter case ignored.
    const std::string key = LowerCase(P);
    auto found = pivotIndex_.find(key);
    if (found == pivotIndex_.end()) {
        pivotvals->Add(P);
        // The block starts at the size Cols has before its columns are added. With pivot 1 and
        // LastDataCol 3, four columns give the first pivot value start 4 and the second, two
        // columns later, start 6.
        valcols->Add(IntToStr(static_cast<int>(Cols.size())));
        found = pivotIndex_.emplace(key, pivotvals->Count() - 1).first;
        AddPivotValueColumns(P);
    }
    // A new key starts its sums from empty text; on an unchanged key the amounts of earlier rows
    // stay and are added to.
    if (pivotchanged)
        for (int i = pivot + 1; i < NewValues.Count(); ++i) NewValues.SetStrings(i, "");
    int B = StrToInt((*valcols)[found->second]);
    for (int a = pivot + 1; a <= LastDataCol; ++a, ++B) {
        TColData& col = *Cols[static_cast<size_t>(a)];
        const std::string v = ColumnValue(a + 1);
        if (col.datatype != "n") {
            SetEntry(NewValues, a, v);
        } else {
            // The source column sums the line across its blocks: 10 under one pivot value and 5
            // under another give 15 here. The totals take v, not this sum, or earlier rows would
            // count again.
            SetEntry(NewValues, a, PivotSum(EntryAt(NewValues, a), v));
            AccumulateColumnTotals(col, a, v);
        }
        if (B < 0 || B >= static_cast<int>(Cols.size())) continue;
        TColData& block = *Cols[static_cast<size_t>(B)];
        if (B <= pivot || block.datatype != "n") {
            SetEntry(NewValues, B, v);
        } else {
            SetEntry(NewValues, B, PivotSum(EntryAt(NewValues, B), v));
            AccumulateColumnTotals(block, B, v);
        }
    }
}

void TSorvoQuery::PivotKeyValues() {
    for (int i = 0; i < pivot; ++i) {
        const std::string v = ColumnValue(i + 1);
        SetEntry(NewValues, i, v);
        // OldValues holds the last accepted row; one differing key column is enough to start a new
        // line.
        if (v != EntryAt(OldValues, i)) pivotchanged = true;
    }
}

void TSorvoQuery::PivotKeyTotals() {
    for (int i = 0; i < pivot; ++i) {
        const std::string v = ColumnValue(i + 1);
        // Key columns count once per output line, not once per data row.
        if (pivotchanged) AccumulateColumnTotals(*Cols[static_cast<size_t>(i)], i, v);
    }
}

void TSorvoQuery::AccumulateColumnTotals(TColData& col, int index, const std::string& value) {
    if (col.datatype != "n" || !col.displaytotal || value.empty()) return;
    if (EntryAt(Grandtotals, index).empty()) SetEntry(Grandtotals, index, "0");
    const std::string v = FixedText(value, col.decimals);
    SetEntry(Grandtotals, index, PivotSum(Grandtotals[index], v));
    const size_t i = static_cast<size_t>(index);
    if (!GroupQuery) SetTotVar(i, 0, Grandtotals[index]);
    // Variable slot 0 belongs to the grand total, so level k goes to slot k + 1. Subtotalscnt is
    // the index of the last level; -1 skips the loop.
    for (int k = 0; k <= Subtotalscnt && k < static_cast<int>(TotalsList.size()); ++k) {
        TStringList& list = *TotalsList[static_cast<size_t>(k)];
        SetEntry(list, index, PivotSum(EntryAt(list, index), v));
        SetTotVar(i, k + 1, list[index]);
    }
}

void TSorvoQuery::AddPivotValueColumns(const std::string& P) {
    const int D = LastDataCol - pivot;
    for (int s = pivot + 1; s <= LastDataCol; ++s) {
        // This refers to the column record, not to the pointer in Cols, so it stays valid when the
        // vector grows below.
        const TColData& source = *Cols[static_cast<size_t>(s)];
        auto record = std::make_unique<TColData>(source);
        TColData& c = *record;
        const int n = static_cast<int>(Cols.size());
        c.columnname = "p_v_" + (n < 10 ? IntToStr(n) : "0" + IntToStr(n)) + "_" + source.columnname;
        c.columnno = n + 1;
        c.pvcolno = s;
        c.hidden = false;
        c.QuerySQLName.clear();
        ColNames.Add(c.columnname);
        if (D < 2) {
            const int caret = Pos('^', P);
            // A single data column may split its pivot value: "2024^Jan" gives group heading 2024
            // and column heading Jan. The new record is not in Cols yet, so Cols.back() is the
            // preceding column, and an equal group heading keeps its number.
            if (caret > 0) {
                c.groupheading = Copy(P, 1, caret - 1);
                c.ColumnHeading = Copy(P, caret + 1);
                const TColData& before = *Cols.back();
                c.groupno = before.groupheading != c.groupheading ? before.groupno + 1 : before.groupno;
            } else {
                c.groupno = 0;
                c.ColumnHeading = P;
            }
        } else {
            c.groupno = pivotvals->Count();
            c.groupheading = P;
        }
        const char letter = c.datatype.empty() ? 'c' : c.datatype[0];
        c.VIndex = parser->RegisterVar(c.columnname, letter, "");
        parser->RegisterVar("group" + c.columnname, letter, "");
        parser->RegisterVar("tot" + c.columnname, letter, "");
        for (int t = 1; t <= 10; ++t) parser->RegisterVar("tot" + IntToStr(t) + c.columnname, letter, "");
        AlignmentList.Add(c.alignment);
        HiColData.Add("");
        if (source.RunningTotal) RunningTotals.Add(IntToStr(s + 1));
        // These lists are indexed like Cols, so each must gain one entry per new column.
        const std::string start = c.datatype == "n" ? "0" : "";
        OldValues.Add(start);
        NewValues.Add(start);
        Grandtotals.Add(start);
        for (TStringList* list : TotalsList) list->Add("0");
        Cols.push_back(std::move(record));
        colNoByName_.emplace(LowerCase(Cols.back()->columnname), ColNames.Count());
        colDataByName_.emplace(Cols.back()->columnname, static_cast<int>(Cols.size()) - 1);
        if (CallAddCol) CallAddCol();
    }
}

void TSorvoQuery::AddGridColumn() {
    TStringGrid* grid = fStringGrid;
    if (!grid || Cols.empty()) return;
    int d = 0;
    for (const auto& c : Cols)
        d = std::max(d, static_cast<int>(std::count(c->ColumnHeading.begin(), c->ColumnHeading.end(), '~')));
    // The last grid column holds the row markers, so the new column goes in before it: the markers
    // move one to the right and the freed column is cleared.
    grid->SetColCount(grid->ColCount() + 1);
    const int last = grid->ColCount() - 1, freed = last - 1;
    for (int r = 0; r < grid->RowCount(); ++r) {
        grid->SetCell(last, r, grid->Cell(freed, r));
        grid->SetCell(freed, r, "");
    }
    grid->SetColWidth(last, -1);
    const TColData& newest = *Cols.back();
    // The heading with the most tildes needs d + 1 fixed rows; with 3 fixed rows and d = 1 the
    // text goes to row 1.
    const int headingRow = grid->FixedRows - d - 1;
    if (headingRow >= 0 && headingRow < grid->RowCount())
        grid->SetCell(freed, headingRow, newest.ColumnHeading);
    grid->SetColWidth(freed, newest.width);
}
