// Fixed-layout grid tables of the Word print engine: a table keeps the data rows the template gives it;
// the rows that do not fit go to a new page made from a fresh copy of the template, headed by the
// brought-down totals when asked.
#include "printing/uMSWord.h"

#include <string>
#include <vector>

#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Strings.h"

using namespace platform;

void TMSWord::FillFixedTable() {
    CountPass();
    TPrintTable& t = *PrintTable;
    word::TWordDocument& d = *ActiveDocument;
    int row = t.SRow;
    t.ERow = t.OERow;
    t.TextRows = t.OTextRows;
    t.TotalRow = t.OTotalRow;
    bool first = true, overflow = false;
    int dataRows = 0;  // data rows printed on this page
    const int base = t.Fixed ? d.RowLines(mytable, row) : 0;
    const std::string counting = RowCountName(t);
    while (row <= t.ERow) {
        if (ContainsStr(t.TextRows, Concat(",", std::to_string(row), ","))) {
            ++row;
            continue;
        }
        if (first && PrintBD && PageNo > 1) {
            for (int c = t.SCol; c <= t.ECol; ++c) {
                const int k = c - t.SCol;
                d.SetCellText(mytable, row, c, k < totcols.Count() ? totcols[k] : std::string());
            }
            first = false;
            if (CapCol >= 0 && !BDCaption.empty()) d.SetCellText(mytable, row, CapCol, BDCaption);
        } else if (row == t.TotalRow) {
            // Its totals run through the rows printed so far, as in the auto-grow layout.
            const int printed = CountUses(counting);
            totcols.Clear();
            for (int c = t.SCol; c <= t.ECol; ++c) {
                totcols.Add("");
                const std::string name = CellName(d.CellText(mytable, row, c));
                if (name == "!") continue;
                const std::string value =
                    StartsStr("#", name) ? GridTotal(name.substr(1), printed) : ResolveFieldValue(name);
                Trace("Row = " + std::to_string(row) + " " + name + " = " + value);
                d.SetCellText(mytable, row, c, value);
                totcols.SetStrings(c - t.SCol, value);
            }
        } else if (overflow) {
            for (int c = t.SCol; c <= t.ECol; ++c) d.SetCellText(mytable, row, c, "");
        } else {
            std::vector<std::string> names;
            for (int c = t.SCol; c <= t.ECol; ++c) {
                const int k = c - t.SCol;
                if (k >= t.Cols.Count())
                    throw Exception("List index out of bounds (" + std::to_string(k) + ")");
                names.push_back(t.Cols[k]);
            }
            const std::vector<std::string> values = DataRowValues(names, counting);
            for (int c = t.SCol; c <= t.ECol; ++c) {
                const size_t k = static_cast<size_t>(c - t.SCol);
                if (names[k].empty()) continue;
                Trace("Row = " + std::to_string(row) + " " + names[k] + " = " + values[k]);
                d.SetCellText(mytable, row, c, values[k]);
            }
            ++dataRows;
            if (t.Fixed) {
                const int grow = d.RowLines(mytable, row) - base;
                if (grow > 0) {
                    overflow = DeleteRowsAfter(row, grow);
                    // A row too tall even as the first data row of a page stays there; the rows after it
                    // are emptied and go on on the next page.
                    if (overflow && dataRows == 1)
                        for (int i = 0; i < t.Cols.Count(); ++i) AddUse(t.Cols[i]);
                    else if (overflow)
                        --row;
                }
            }
        }
        ++row;
    }
    if (AllRowsPrinted()) return;
    ActiveDocument->RemoveFooterBlock();
    NewPageFromTemplate();
}

bool TMSWord::DeleteRowsAfter(int row, int n) {
    TPrintTable& t = *PrintTable;
    if (row + n > t.ERow || (t.TotalRow > 0 && row + n >= t.TotalRow)) {
        ReleaseRowUses();
        return true;
    }
    for (int i = 0; i < n; ++i) {
        ActiveDocument->DeleteRow(mytable, row + 1);
        if (t.TotalRow > 0) --t.TotalRow;
        --t.ERow;
    }
    return false;
}

void TMSWord::ReleaseRowUses() {
    for (int i = 0; i < PrintTable->Cols.Count(); ++i) RemoveUse(PrintTable->Cols[i]);
}

bool TMSWord::AllRowsPrinted() const {
    for (int i = 0; i < fnames.Count(); ++i) {
        const int uses = CountUses(fnames[i]);
        if (uses >= 1 && uses < CountRecords(fnames[i])) return false;
    }
    return true;
}

void TMSWord::NewPageFromTemplate() {
    ActiveDocument->AppendPageAndPaste();
    SetPageNo(PageNo + 1);
}
