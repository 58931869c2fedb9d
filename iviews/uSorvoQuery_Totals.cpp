// The totals machinery of a run: per-column lists of subtotals, grand totals and previous values, the
// subtotal break test, the accumulation of subtotals, running totals and grand totals row by row, the
// evaluator variables that show them to formulas and captions, the page-skip marks of the grid, and
// grouped reports, where consecutive rows with the same group value fold into one output line.
#include "iviews/uSorvoQuery.h"

#include <algorithm>
#include <cmath>

#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/FixedDecimal.h"
#include "iviews/ValueLists.h"
#include "models/ViewCodes.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

using iviews::EntryAt;
using iviews::IsBlankText;
using iviews::SetEntry;

// A column without a datatype counts as text, 'c'. The letter is taken as it stands, so the case
// of the datatype is kept.
char TypeLetter(const TColData& col) {
    return col.datatype.empty() ? 'c' : col.datatype[0];
}

}  // namespace

// ---- value lists and total variables

// One entry per column ("0" for a numeric column, else empty), appended until the list has as many
// entries as there are columns, so that a list kept from an earlier page is not doubled.
void TSorvoQuery::InitValueList(TStringList& list) {
    for (size_t i = static_cast<size_t>(list.Count()); i < Cols.size(); ++i)
        list.Add(Cols[i]->datatype == "n" ? "0" : "");
}

// Overwrites the entries in place and keeps their number. With Numeric false every entry becomes
// empty; with it true, entries beyond the last column still become empty, not "0".
void TSorvoQuery::ResetValueList(TStringList& list, bool Numeric) {
    for (int i = 0; i < list.Count(); ++i) {
        const bool num =
            Numeric && i < static_cast<int>(Cols.size()) && Cols[static_cast<size_t>(i)]->datatype == "n";
        list.SetStrings(i, num ? "0" : "");
    }
}

// totalLists_ owns the lists and TotalsList holds plain pointers to them in XTotals order, so both
// are cleared and filled together. A pointer taken from TotalsList before this call is dead
// afterwards.
void TSorvoQuery::RebuildTotalsList() {
    totalLists_.clear();
    TotalsList.clear();
    for (size_t i = 0; i < XTotals.size(); ++i) {
        totalLists_.push_back(std::make_unique<TStringList>());
        InitValueList(*totalLists_.back());
        TotalsList.push_back(totalLists_.back().get());
    }
}

// "Tot" + name (level 0) or "Tot" + level + name of column `col`, by the variable's position once known.
void TSorvoQuery::SetTotVar(size_t col, int level, const std::string& value) {
    if (col >= Cols.size()) return;
    // The level indexes the table directly, so it must not be negative. Rows and columns of the
    // table grow on demand, and -1 marks a variable that has no position yet.
    if (totVars_.size() <= static_cast<size_t>(level)) totVars_.resize(static_cast<size_t>(level) + 1);
    std::vector<int>& row = totVars_[static_cast<size_t>(level)];
    if (row.size() <= col) row.resize(col + 1, -1);
    int& at = row[col];
    // A remembered position is used only while it lies within the parser's variables; otherwise
    // the variable is registered by name again. For column "Amt", level 0 gives "TotAmt" and level
    // 2 gives "Tot2Amt".
    if (at < 0 || at >= parser->VarCount()) {
        const std::string& name = Cols[col]->columnname;
        at = parser->RegisterVar(level == 0 ? "Tot" + name : "Tot" + IntToStr(level) + name, 'n', value);
    } else {
        parser->SetVarValue(at, 'n', value);
    }
}

void TSorvoQuery::RegisterTotalVars() {
    // Forgets the remembered positions first, so that SetTotVar registers the names anew instead
    // of writing to positions from an earlier set of variables.
    totVars_.clear();
    const int levels = static_cast<int>(XTotals.size());
    for (size_t i = 0; i < Cols.size(); ++i) {
        const TColData& col = *Cols[i];
        const char letter = TypeLetter(col);
        if (col.datatype != "n") {
            parser->SetVarValue(col.VIndex, letter, "");
            continue;
        }
        SetTotVar(i, 0, "0");
        parser->RegisterVar("Group" + col.columnname, letter, "0");
        // Levels count from 1 here because 0 is the grand total. Level k belongs to entry k - 1 of
        // XTotals, the same shift that UpdateTotals makes with level + 1.
        for (int k = 1; k <= levels; ++k) {
            SetTotVar(i, k, "");
        }
    }
}

// Publishes the grand totals accumulated so far under the level 0 names. PrintLastTotals calls it
// before the footers, so that their formulas and captions can read them.
void TSorvoQuery::RegisterGrandTotalVars() {
    for (size_t i = 0; i < Cols.size(); ++i)
        if (Cols[i]->datatype == "n") SetTotVar(i, 0, EntryAt(Grandtotals, static_cast<int>(i)));
}

// ---- the break test and the accumulation of one row

void TSorvoQuery::CheckSubTotalBreak() {
    // A cheap test comes first: TotCols holds column numbers as text, counted from 1, while the
    // value lists count from 0, hence c - 1. The XTotals entries and their codes are looked at
    // only when one of these columns differs.
    bool changed = false;
    for (int i = 0; i < TotCols.Count() && !changed; ++i) {
        const int c = StrToInt(TotCols[i]);
        changed = EntryAt(OldValues, c - 1) != EntryAt(NewValues, c - 1);
    }
    SubTotalPrinted = false;
    if (!changed) {
        // The flag falls even when nothing changed, because from the next row on a difference is a
        // real break.
        FirstFlag = false;
        return;
    }
    // The entries are tried in order and the first changed one decides; the loop then ends. One
    // row thus leads to at most one call of PrintSubTotals, which receives the order of that entry
    // as its level.
    for (size_t e = 0; e < XTotals.size(); ++e) {
        XTotal = XTotals[e].TNode;
        const std::string name = Code(XTotal, viewcode::kTotalBlockedColumn);
        const int c = GetColNo(name);
        if (c < 1) throw Exception("Invalid Column Name :  " + name);
        // On the first row OldValues has no earlier data row to compare with, so a difference
        // there is no break and FirstFlag holds the subtotal back.
        if (EntryAt(OldValues, c - 1) != EntryAt(NewValues, c - 1) && !FirstFlag) {
            PrintingSubTotal = true;
            const std::string order = Code(XTotal, viewcode::kTotalOrder);
            const int level = StrToInt(order);
            PrintSubTotals(level);
            SubTotalPrinted = true;
            PrintingSubTotal = false;
            // The reset follows the printing, so PrintSubTotals still finds the old values of the
            // finished group in OldValues.
            ResetBlockedValues(level);
            DoEvalExprSet("afterprintst", order);
            break;
        }
    }
    FirstFlag = false;
}

// Start is a position in XTotals, and the entries from there to the end are reset. With three
// entries and Start 1, the blocked columns of entries 1 and 2 are put back; a negative Start means
// all of them. A column that is not found is skipped here, whereas CheckSubTotalBreak throws.
void TSorvoQuery::ResetBlockedValues(int Start) {
    for (size_t e = Start < 0 ? 0 : static_cast<size_t>(Start); e < XTotals.size(); ++e) {
        const int c = GetColNo(Code(XTotals[e].TNode, viewcode::kTotalBlockedColumn));
        if (c < 1) continue;
        // A column number beyond the end of ColTypes is treated as text and gets the empty value.
        const bool numeric =
            c <= static_cast<int>(ColTypes.size()) &&
            (ColTypes[static_cast<size_t>(c - 1)] == 'N' || ColTypes[static_cast<size_t>(c - 1)] == 'n');
        SetEntry(OldValues, c - 1, numeric ? "0" : "");
    }
}

void TSorvoQuery::UpdateGrandTotal() {
    // Beside the text in Grandtotals, the number behind each sum is kept, which saves reading the
    // text again on the next row. It counts only while the list still has the version recorded at
    // the end of the last call; after a change made elsewhere the text is read again.
    KnownTotals& known = knownGrandTotals_;
    const bool trusted = known.version == Grandtotals.Version();
    known.values.resize(Cols.size());
    for (size_t i = 0; i < Cols.size(); ++i) {
        const TColData& col = *Cols[i];
        const int c = static_cast<int>(i);
        const std::string& value = EntryAt(NewValues, c);
        // Columns that are not numeric have no total. Their value goes to the evaluator, in a
        // grouped report also under the "group" name, and the loop moves on.
        if (!IsTypeLetter(col.datatype, 'n') && !IsTypeLetter(col.datatype, 'N')) {
            parser->SetVarValue(col.VIndex, TypeLetter(col), value);
            if (GroupQuery) parser->RegisterVar("group" + Trim(col.columnname), TypeLetter(col), value);
            continue;
        }
        // With a named string both branches of the conditionals below are lvalues, so v and old
        // refer to existing strings and nothing is copied there.
        static const std::string zero = "0";
        const std::string& v = IsBlankText(value) ? zero : value;
        const std::string& oldValue = EntryAt(OldValues, c);
        const std::string& old = IsBlankText(oldValue) ? zero : oldValue;
        const std::optional<int64_t> total = trusted ? known.values[i] : std::nullopt;
        // Cleared before the attempt: if the addition throws, the column is left without a known
        // number and the next row starts from the text in the list.
        known.values[i].reset();
        try {
            std::optional<int64_t> sum;
            // For a running total column the grand total is replaced, not added to: it becomes the
            // row's value plus the previous one. Where UpdateRunningTotals has reduced a
            // cumulative 125 to 25 against a previous 100, 25 + 100 gives 125 again. Other columns
            // add the row's value to the total so far.
            SetEntry(Grandtotals, c,
                     col.RunningTotal
                         ? iviews::SumKnown(std::nullopt, v, std::nullopt, old, sum)
                         : iviews::SumKnown(total, EntryAt(Grandtotals, c), std::nullopt, v, sum));
            known.values[i] = sum;
        } catch (const std::exception& e) {
            ErrorLog("UpdateGrandTotal", e.what());
        }
        // In a grouped report the "Tot" variables are left alone here; FillGroupData and
        // CalculateGrpField set them.
        if (!GroupQuery) SetTotVar(i, 0, EntryAt(Grandtotals, c));
    }
    // Taken after the loop, because the entries written above belong to the version that the next
    // call compares with.
    known.version = Grandtotals.Version();
}

// Turns cumulative values into the amount of the single row by subtracting the previous value: 125
// after 100 becomes 25. It must run once per row, since the result replaces the entry in NewValues
// and a second run would subtract again.
void TSorvoQuery::UpdateRunningTotals() {
    for (int r = 0; r < RunningTotals.Count(); ++r) {
        try {
            // RunningTotals holds column numbers as text, counted from 1. Numbers outside the
            // columns are passed over.
            const int c = StrToInt(RunningTotals[r]) - 1;
            if (c < 0 || c >= static_cast<int>(Cols.size())) continue;
            const TColData& col = *Cols[static_cast<size_t>(c)];
            // A serial number is no amount, so its column keeps the value it has.
            if (LowerCase(col.ColumnHeading) == "qop_sno") continue;
            // If either text cannot be converted, the exception is logged, this entry of NewValues
            // stays as it was and the next column is tried.
            const double x = StrToFloat(EntryAt(NewValues, c), DefaultFormatSettings()) -
                             StrToFloat(EntryAt(OldValues, c), DefaultFormatSettings());
            const std::string v = FloatToStr(x, DefaultFormatSettings());
            SetEntry(NewValues, c, v);
            parser->SetVarValue(col.VIndex, TypeLetter(col), v);
        } catch (const std::exception& e) {
            ErrorLog("UpdateRunningTotals", e.what());
        }
    }
}

void TSorvoQuery::UpdateTotals() {
    // Subtotalscnt is the highest level, not a count of levels, hence the + 1; the number of lists
    // caps it. With Subtotalscnt 1 and three lists, lists 0 and 1 are accumulated, and with -1
    // none.
    const int levels = std::min(Subtotalscnt + 1, static_cast<int>(TotalsList.size()));
    if (levels <= 0) return;
    // The row's numbers, read once for every level.
    rowNumbers_.assign(Cols.size(), std::nullopt);
    for (size_t i = 0; i < Cols.size(); ++i)
        if (IsTypeLetter(Cols[i]->datatype, 'n'))
            rowNumbers_[i] = iviews::ReadExactTenThousandths(EntryAt(NewValues, static_cast<int>(i)));
    if (knownTotals_.size() < static_cast<size_t>(levels)) knownTotals_.resize(static_cast<size_t>(levels));
    for (int level = 0; level < levels; ++level) {
        TStringList& list = *TotalsList[static_cast<size_t>(level)];
        KnownTotals& known = knownTotals_[static_cast<size_t>(level)];
        // The same scheme as in UpdateGrandTotal, but with one record per level. A list whose
        // version has moved on, for instance after a reset, is read from its text.
        const bool trusted = known.version == list.Version();
        known.values.resize(Cols.size());
        for (size_t i = 0; i < Cols.size(); ++i) {
            if (!IsTypeLetter(Cols[i]->datatype, 'n')) continue;
            const int c = static_cast<int>(i);
            const std::optional<int64_t> total = trusted ? known.values[i] : std::nullopt;
            known.values[i].reset();
            try {
                std::optional<int64_t> sum;
                // The text of the row's value goes along with the number, because rowNumbers_ has
                // no number for a text that could not be read exactly.
                const std::string t =
                    iviews::SumKnown(total, EntryAt(list, c), rowNumbers_[i], EntryAt(NewValues, c), sum);
                SetEntry(list, c, t);
                known.values[i] = sum;
                // List 0 appears to formulas as "Tot1" + name, as level 0 is the grand total.
                SetTotVar(i, level + 1, t);
            } catch (const std::exception& e) {
                ErrorLog("UpdateTotals", e.what());
            }
        }
        known.version = list.Version();
    }
}

// ---- end of data, footers and page marks

bool TSorvoQuery::SelectTotalEntry(int position) {
    // A position outside the list changes nothing. For an inactive entry XTotal already points to
    // it when false is returned, while totalontop keeps its earlier value.
    if (position < 0 || position >= static_cast<int>(XTotals.size())) return false;
    XTotal = XTotals[static_cast<size_t>(position)].TNode;
    if (XTotal.Attribute("active") == "F") return false;
    totalontop = XTotal.Attribute("totalontop") == "True";
    return true;
}

void TSorvoQuery::PrintLastTotals() {
    // LastTotal is "t" while the closing totals are printed and "f" afterwards, so formulas and
    // captions can tell them from the subtotals within the data.
    parser->RegisterVar("LastTotal", 'c', "t");
    RegisterGrandTotalVars();
    for (const TNodeRecord& rec : XTotals) {
        const std::string name = Code(rec.TNode, viewcode::kTotalBlockedColumn);
        const int c = GetColNo(name);
        if (c < 1) throw Exception("Subtotal column " + name + " not Found");
        // One changed column is enough, because PrintFooters goes through the levels itself. While
        // FirstFlag is still set, no footers are printed.
        if (EntryAt(OldValues, c - 1) != EntryAt(NewValues, c - 1) && !FirstFlag) {
            PrintFooters(StrToInt(Code(rec.TNode, viewcode::kTotalOrder)));
            break;
        }
    }
    parser->RegisterVar("LastTotal", 'c', "f");
}

void TSorvoQuery::PrintFooters(int) {
    // Runs from the highest level down to 0, whichever level the caller passes. An inactive entry
    // is skipped altogether: it gets no footer and its list is not reset.
    for (int p = Subtotalscnt; p >= 0; --p) {
        if (!SelectTotalEntry(p)) continue;
        // The footer is shown before the list is reset, as the sums would already be "0" the other
        // way round.
        if (CallDisplayFooter) CallDisplayFooter(p);
        if (p < static_cast<int>(TotalsList.size()))
            ResetValueList(*TotalsList[static_cast<size_t>(p)], true);
    }
}

// Every LinesPerPage-th line below the fixed rows ends a page; the walk stops at the grand total. A blank
// LinesPerPage asks for no page marks.
void TSorvoQuery::UpdatePageSkip() {
    TStringGrid* grid = fStringGrid;
    if (!grid) return;
    const std::string perPage = Code(XMaster, viewcode::kViewLinesPerPage);
    if (Trim(perPage).empty()) return;
    const int markerCol = grid->ColCount() - 1;
    const int fixed = grid->FixedRows;
    for (int r = fixed + 1; r < grid->RowCount(); ++r) {
        if (ContainsStr(grid->Cell(markerCol, r), "[GT]")) break;
        try {
            // The conversion lies inside the try, so a setting that is not a number is logged for
            // the line and leaves it unmarked. Zero and negative numbers give no marks either.
            const int n = StrToInt(perPage);
            // The mark goes on the line before r. With one fixed row and 10 lines per page, r = 11
            // marks row 10, the tenth data line. A page that ends exactly at the last line or just
            // before the grand total gets no mark, because r must reach an ordinary line after it.
            if (n > 0 && (r - fixed) % n == 0)
                grid->SetCell(markerCol, r - 1, grid->Cell(markerCol, r - 1) + "[skip]");
        } catch (const std::exception& e) {
            ErrorLog("UpdatePageSkip", e.what());
        }
    }
}

// ---- grouped reports

void TSorvoQuery::FillGroupData() {
    // Builds one output line in NewValues from consecutive rows. Numeric columns are summed and
    // text columns keep the first value found, until the look-ahead at the next row yields another
    // group value. On return the data already stands on the first row of the next group.
    const bool tracing = TracesSomewhere(gf().DoDebug.get());
    ResetValueList(NewValues, true);
    // CalculateGrpField tests this copy, taken before the first row of the line, not the flags as
    // they stand after NextDataRow.
    OldvalidQueryStr = validquerystr;
    bool serial = true;
    const std::string groupField = Code(XMaster, viewcode::kViewGroupField);
    const std::string groupLower = LowerCase(Trim(groupField));
    // The line's numeric sums in ten-thousandths, one per column.
    std::vector<int64_t> sums(Cols.size(), 0);
    // Adding whole ten-thousandths avoids binary rounding: 0.1 and 0.2 are 1000 and 2000 and give
    // exactly 3000, which is 0.3. The text in NewValues is renewed after each addition. A value
    // that cannot be read throws, and that ends the whole line.
    const auto addTo = [&](size_t column, const std::string& value) {
        const std::optional<int64_t> x = iviews::ReadTenThousandths(value);
        if (!x) throw EConvertError("'" + value + "' is not a valid floating point value");
        sums[column] += *x;
        SetEntry(NewValues, static_cast<int>(column), iviews::TenThousandthsText(sums[column]));
    };
    // Finds the query to read the group field from: the first one not flagged 'F', else the one a
    // column was last read from, numbered from 1. With neither, it throws.
    const auto firstValidQuery = [&](int lastRead) -> TXDS* {
        for (size_t q = 0; q < QueryList.size() && q < validquerystr.size(); ++q)
            if (validquerystr[q] != 'F') return QueryList[q].get();
        if (lastRead >= 1 && lastRead <= static_cast<int>(QueryList.size()))
            return QueryList[static_cast<size_t>(lastRead - 1)].get();
        throw EDatabaseError("Query Not Found : " +
                             (Cols.empty() ? std::string() : Cols.back()->QuerySQLName));
    };
    int lastRead = 0;
    while (Groupvalue == RunningGrpValue && !Endoffile) {
        // Stays -1 when the group field is not a report column. The group value is then read
        // straight from a query, both for this row and for the next.
        int G = -1;
        if (tracing) Trace("Preparing Group " + RunningGrpValue + " Row " + IntToStr(DbRow));
        for (size_t i = 0; i < Cols.size(); ++i) {
            TColData& col = *Cols[i];
            ColData = &col;
            const int c = static_cast<int>(i);
            const std::string N = Trim(col.columnname);
            const int E = col.exprid;
            const bool numeric = LowerCase(col.datatype) == "n";
            if (tracing) Trace("Preparing Col " + N);
            DoEvalExprSet("beforeprintcol", LowerCase(N));
            if (LowerCase(N) == groupLower) G = col.columnno;
            const std::string& current = EntryAt(NewValues, c);
            // Decides whether a text column is already filled for this line. "0" counts as
            // unfilled, since a later row may still supply a text.
            const bool holdsValue = !current.empty() && current != "0";
            std::string v;
            // A column with a query behind it takes its value from there, and an expression on it
            // serves only as a condition: the value counts when the result is "t".
            if (E < 0 || !col.QuerySQLName.empty()) {
                const int q = col.QIndex;
                if (q >= 1 && q <= static_cast<int>(QueryList.size()) &&
                    !(q <= static_cast<int>(validquerystr.size()) &&
                      validquerystr[static_cast<size_t>(q - 1)] == 'F')) {
                    v = QueryList[static_cast<size_t>(q - 1)]->fieldbyname(std::string_view(N)).AsString();
                    lastRead = q;
                }
                if (numeric) {
                    if (v.empty()) v = "0";
                    if (E >= 0 && LowerCase(EvalPreparedValue(E)) != "t")
                        v = "0";
                    else
                        addTo(i, v);
                } else if (!holdsValue) {
                    if (E < 0)
                        SetEntry(NewValues, c, v);
                    else if (LowerCase(EvalPreparedValue(E)) == "t")
                        SetEntry(NewValues, c, v);
                    else
                        v.clear();
                }
            } else {
                // A ComputePost column is not evaluated at this point; v stays empty, and a
                // numeric one therefore adds "0".
                if (!col.ComputePost) {
                    v = EvalPreparedValue(E);
                    // Each row is brought to the column's decimals before it is added, so the line
                    // shows the sum of the formatted figures. With two decimals, 1.004 twice gives
                    // 1.00 + 1.00 = 2.00, not 2.008.
                    if (numeric) v = FixedText(v, col.decimals);
                }
                if (numeric) {
                    if (v.empty()) v = "0";
                    addTo(i, v);
                } else if (!holdsValue) {
                    SetEntry(NewValues, c, v);
                }
            }
            if (LowerCase(N) == "qop_sno" || LowerCase(col.ColumnHeading) == "qop_sno")
                SetEntry(NewValues, c, NextSerialNo(serial));
            if (numeric && col.displaytotal) {
                try {
                    SetTotVar(i, 0, EntryAt(Grandtotals, c));
                    parser->RegisterVar("Group" + N, 'n', EntryAt(NewValues, c));
                } catch (const std::exception& e) {
                    ErrorLog("FillGroupData", e.what());
                }
            }
            // The evaluator gets the value of this single row, not the sum, so expressions in
            // later columns work on the row at hand.
            parser->SetVarValue(col.VIndex, TypeLetter(col), v);
            if (tracing) Trace("Value = " + v);
            if (G == col.columnno) RunningGrpValue = v;
        }
        TXDS* q0 = firstValidQuery(lastRead);
        if (G == -1) {
            try {
                RunningGrpValue = q0->fieldbyname(std::string_view(groupField)).AsString();
            } catch (const std::exception& e) {
                ErrorLog("FillGroupData", e.what());
            }
        }
        // Saved before the move, because CalculateGrpField overwrites these variables with values
        // of the next row. RestoreGroupVars puts them back, so that the output line still sees its
        // own row.
        if (G != -1) SaveGroupVars(G);
        // A true result ends the line at once, without the look-ahead.
        if (NextDataRow()) break;
        try {
            q0 = firstValidQuery(lastRead);
            if (G == -1) {
                Groupvalue = q0->fieldbyname(std::string_view(groupField)).AsString();
            } else {
                Groupvalue = CalculateGrpField(G);
                RestoreGroupVars();
            }
        } catch (const EExpressionError&) {
            // An error in a formula ends the line. Other errors are logged, and the loop goes on
            // with the Groupvalue it has.
            throw;
        } catch (const std::exception& e) {
            ErrorLog("FillGroupData", e.what());
        }
    }
    // Makes the loop condition true for the next call, which starts with the new group.
    RunningGrpValue = Groupvalue;
}

// The evaluator values of the columns that CalculateGrpField evaluates again for the next row: those up
// to the group column.
void TSorvoQuery::SaveGroupVars(int GColNo) {
    savedGroupVars_.clear();
    for (const auto& col : Cols) {
        savedGroupVars_.push_back(
            {col->VIndex, TypeLetter(*col), parser->GetVarValue(Trim(col->columnname))});
        // The group column itself is included, as CalculateGrpField sets its variable before it
        // returns.
        if (col->columnno == GColNo) break;
    }
}

void TSorvoQuery::RestoreGroupVars() {
    for (const SavedVar& s : savedGroupVars_) parser->SetVarValue(s.index, s.type, s.value);
}

// Works out the group value of the row the data now stands on, without touching NewValues. The
// columns are taken from the left up to the group column; an unknown column number gives an empty
// text.
std::string TSorvoQuery::CalculateGrpField(int GColNo) {
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        ColData = &col;
        const bool numeric = LowerCase(col.datatype) == "n";
        std::string v;
        if (col.exprid < 0) {
            const int q = col.QIndex;
            if (q >= 1 && q <= static_cast<int>(QueryList.size()) &&
                !(q <= static_cast<int>(OldvalidQueryStr.size()) &&
                  OldvalidQueryStr[static_cast<size_t>(q - 1)] == 'F'))
                v = QueryList[static_cast<size_t>(q - 1)]
                        ->fieldbyname(std::string_view(Trim(col.columnname)))
                        .AsString();
            if (numeric && v.empty()) v = "0";
        } else {
            v = EvalPreparedValue(col.exprid);
            if (numeric) {
                if (v.empty()) v = "0";
                v = FixedText(v, col.decimals);
            }
        }
        if (numeric) {
            try {
                SetTotVar(i, 0, EntryAt(Grandtotals, static_cast<int>(i)));
            } catch (const std::exception& e) {
                ErrorLog("CalculateGrpField", e.what());
            }
        }
        // Set for each column in turn, so that an expression further right, up to the group
        // column, already sees the values of the new row.
        parser->SetVarValue(col.VIndex, TypeLetter(col), v);
        if (col.columnno == GColNo) return v;
    }
    return {};
}

// ---- subtotal entries changed at run time

void TSorvoQuery::AddtoXTotals(const TXMLNode& xnode) {
    XTotals.push_back({xnode});
    // TotCols is the shortcut that CheckSubTotalBreak looks at first, so it is rebuilt after each
    // change of XTotals.
    FillTotCols();
}

void TSorvoQuery::DeleteFromXTotals(const TXMLNode& xnode) {
    for (auto it = XTotals.begin(); it != XTotals.end(); ++it) {
        if (it->TNode == xnode) {
            // The erase makes the iterator invalid, so the method returns instead of looping on.
            // Only the first matching entry goes; without a match nothing changes.
            XTotals.erase(it);
            FillTotCols();
            return;
        }
    }
}
