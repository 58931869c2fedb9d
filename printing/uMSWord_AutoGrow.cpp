// Auto-grow grid tables of the Word print engine: a row is inserted before the table's template row for
// every data row; a table that runs onto a further page goes on after a copy of the page-head table, and
// a grid can be asked to start on a new page.
#include "printing/uMSWord.h"

#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

bool TMSWord::ReplaceFieldsAG() {
    Trace("Replacing fields - Autogrow");
    InTable = false;
    word::TWordDocument& d = *ActiveDocument;
    int pageCount = 0;  // pages when the last grid table was met
    bool gridMet = false;
    return Guarded("ReplaceFieldsAG", true, true, [&] {
        StartPasses();
        for (;;) {
            bool found = false;
            const std::string name = NextMarker(found);
            if (!found) break;
            if (IsTableField(name)) {
                InTable = true;
                mytable = d.FoundTable();
                if (PrintTable->TableNo != TableNumber) {
                    TableNumber = PrintTable->TableNo;
                    if (PrintTable->StartGridInNewPage && CanCreateGridInNewPage) CreateNewPageAg();
                }
                mytable = d.FoundTable();
                PrintedPageHeadTable = false;
                pageCount = d.PageCount();
                gridMet = true;
                FillTable();
            } else {
                InTable = false;
                const std::string value = ResolveFieldValue(name);
                Trace(name + " = " + value);
                const int page = d.FoundPage();
                SetFoundText(value);
                if (!PageHeadTable.empty() && gridMet && page > pageCount && !PrintedPageHeadTable) {
                    CreatePageHead();
                    if (const int table = d.FoundTable()) CopyTemplateRemainder(table, d.RowCount(table));
                }
            }
        }
    });
}

// Rows go in before the template row, which keeps its place above the table's own total row (and any
// rows after it), so a pass finds the template row at the same distance from the table's end; the last
// pass deletes it.
void TMSWord::FillTable() {
    Trace(" ");
    Trace("\\\\UMSWord\\FillTable Starts");
    TPrintTable& t = *PrintTable;
    word::TWordDocument& d = *ActiveDocument;
    CountPass();
    std::vector<std::string> names;
    for (int j = 0; j < t.Cols.Count(); ++j) names.push_back(t.Cols[j]);
    const std::string counting = RowCountName(t);
    auto fillRow = [&](int row) {
        const std::vector<std::string> values = DataRowValues(names, counting);
        for (size_t j = 0; j < values.size(); ++j) d.SetCellText(mytable, row, t.ColNos[j], values[j]);
    };
    const int J = CountRecords(counting);
    const int after = std::max(0, t.RowCount - t.TemplateRow);  // rows after the template row
    const int templ = std::max(1, d.RowCount(mytable) - after);
    // The table's own total row lies that many rows below the template row (0: none; totals in the
    // template row are data-row values).
    const int ownTotal = t.OTotalRow > t.TemplateRow ? t.OTotalRow - t.TemplateRow : 0;
    t.TotalRow = ownTotal > 0 ? templ + ownTotal : 0;
    if (J == 0) {
        // No data: the heading stays and the template row goes (emptied when it is the table's only
        // row); the totals print empty.
        Trace("\\\\UMSword\\ReplaceSelection Starts ");
        if (d.RowCount(mytable) > 1) {
            d.DeleteRow(mytable, templ);
            if (t.TotalRow > 0) --t.TotalRow;
        } else {
            for (const int c : t.ColNos) d.SetCellText(mytable, templ, c, "");
        }
        Trace("\\\\UMSword\\ReplaceSelection Ends ");
        WriteTotalRow(true);
    } else {
        const int K = CountUses(counting);
        const int pages0 = d.TablePages(mytable);
        int InsRow = templ;
        CopyTemplateRemainder(mytable, templ);
        // A later pass of a table that goes on in itself has brought nothing down.
        if (K == 0 || !PageHeadTable.empty()) WriteBroughtDownRow(InsRow);
        bool complete = true;
        PrintedPageHeadTable = false;
        for (int i = K + 1; i <= J; ++i) {
            d.AddRowBefore(mytable, InsRow);
            CanCreateGridInNewPage = true;
            if (t.TotalRow > 0) ++t.TotalRow;
            if (d.TablePages(mytable) > pages0) {
                fillRow(InsRow);
                complete = false;
                if (!PageHeadTable.empty()) {
                    // This table ends with the row that ran over (its template row goes, its total row
                    // carries the total forward); the rest goes on after a copy of the page-head table.
                    d.DeleteRow(mytable, InsRow + 1);
                    if (t.TotalRow > 0) --t.TotalRow;
                    ContinueTableAg();
                    CanCreateGridInNewPage = false;
                    WriteTotalRow(false);
                } else {
                    // The table goes on in itself: the next pass starts at its template row, and its
                    // total row keeps its markers for the last pass.
                    d.SearchFromRow(mytable, InsRow + 1);
                }
                break;
            }
            if (Tracing()) {
                Trace("\\\\UMSword\\ReplaceSelection Starts ");
                Trace("StartRow = " + std::to_string(i));
                Trace("InsRow =" + std::to_string(InsRow));
            }
            fillRow(InsRow);
            if (Tracing()) Trace("\\\\UMSword\\ReplaceSelection Ends");
            ++InsRow;
        }
        if (complete) {
            d.DeleteRow(mytable, InsRow);  // the template row
            if (t.TotalRow > 0) --t.TotalRow;
            WriteTotalRow(true);
        }
    }
    Trace("\\\\UMSWord\\FillTable Ends");
    Trace(" ");
}

void TMSWord::WriteBroughtDownRow(int& InsRow) {
    TPrintTable& t = *PrintTable;
    if (!(PageNo > 1 && t.TotalRow > 0 && PrintBD)) return;
    word::TWordDocument& d = *ActiveDocument;
    d.AddRowBefore(mytable, InsRow);
    for (int k = 0; k < totcols.Count(); ++k) d.SetCellText(mytable, InsRow, t.SCol + k, totcols[k]);
    if (CapCol >= 0 && !BDCaption.empty()) d.SetCellText(mytable, InsRow, CapCol, BDCaption);
    ++InsRow;
    ++t.TotalRow;
}

void TMSWord::WriteTotalRow(bool Complete) {
    TPrintTable& t = *PrintTable;
    if (t.TotalRow == 0) return;
    word::TWordDocument& d = *ActiveDocument;
    const int r = t.TotalRow;
    // Every grid column of the total row: a total can stand after cells without a marker. Its totals run
    // through the rows printed so far, whether the data row shows the field or only its running total.
    const int printed = CountUses(RowCountName(t));
    totcols.Clear();
    for (int c = t.SCol; c <= t.ECol; ++c) {
        totcols.Add("");
        std::string s;
        try {
            s = Trim(d.CellText(mytable, r, c));
        } catch (const Exception&) {
            continue;  // a row with fewer cells
        }
        if (!StartsStr("~", s)) continue;
        const std::string name = LowerCase(Trim(s.substr(1)));
        if (!(name.empty() || StartsStr("#", name))) continue;
        const std::string value = name.empty() ? ResolveFieldValue(name) : GridTotal(name.substr(1), printed);
        Trace("Row = " + std::to_string(r) + " " + name + " = " + value);
        d.SetCellText(mytable, r, c, value);
        totcols.SetStrings(c - t.SCol, value);
    }
    const std::string capCol = Var("TotalCaptionColumn"), caption = Var("cfcaption");
    if (!capCol.empty() && !caption.empty() && !Complete)
        d.SetCellText(mytable, r, StrToInt(Trim(capCol)), caption);
    // A table that went on after a page-head table is followed by its continuation: the search goes on
    // from the total row into it (every marker before is written), so each page costs what it adds.
    if (Complete) d.SearchFromStart();
}

void TMSWord::CopyTemplateRemainder(int table, int row) {
    ActiveDocument->CopyFromRow(table, row);
}

bool TMSWord::CopyPageHeadTable(const std::string& routine) {
    if (ActiveDocument->CopyTable(StrToIntDef(Trim(PageHeadTable), 0))) return true;
    Errstr = "The requested member of the collection does not exist.";
    Log(LogPrefix() + "\\uMSWord\\" + routine + " - " + Errstr);
    Errstr.clear();
    return false;
}

void TMSWord::ContinueTableAg() {
    Errstr.clear();
    word::TWordDocument& d = *ActiveDocument;
    d.PasteAfterTable(mytable);
    CopyPageHeadTable("CreateNewPageAg");
    d.PasteAtRange();
    PrintedPageHeadTable = true;
    SetPageNo(PageNo + 1);
}

void TMSWord::CreateNewPageAg() {
    Errstr.clear();
    word::TWordDocument& d = *ActiveDocument;
    d.PageBreakBeforeTable(mytable);
    if (!PageHeadTable.empty()) {
        CopyPageHeadTable("CreateNewPageAg");
        const int pasted = d.PasteAtRange();
        d.SearchFromRow(mytable + pasted, 1);
        PrintedPageHeadTable = true;
    } else {
        d.SearchFromRow(mytable, 1);
    }
    SetPageNo(PageNo + 1);
}

void TMSWord::CreatePageHead() {
    word::TWordDocument& d = *ActiveDocument;
    d.RangeAtFoundParagraph();
    if (!d.CutTable(StrToIntDef(Trim(PageHeadTable), 0)))
        Log(LogPrefix() +
            "\\uMSWord\\CreatePageHead - The requested member of the collection does not exist.");
    d.PasteAtRange();
    PrintedPageHeadTable = true;
    SetPageNo(PageNo + 1);
}

void TMSWord::RemoveEmptyGridRows() {
    if (!AutoGrow || STIndex < 0) return;
    for (size_t k = static_cast<size_t>(STIndex); k < TableList.size(); ++k) {
        TPrintTable& t = *TableList[k];
        if (t.Doc != Doc || !t.Grid) continue;
        const int table = static_cast<int>(k - static_cast<size_t>(STIndex)) + 1;
        const bool adjust = t.RowCount == ActiveDocument->RowCount(table);  // the catalogue counts them
        for (int r = ActiveDocument->RowCount(table); r >= 1; --r) {
            if (!RowIsBlank(t, table, r)) continue;
            ActiveDocument->DeleteRow(table, r);
            if (!adjust) continue;
            // Later rows of the catalogue move up with it.
            --t.RowCount;
            if (t.ERow >= r) --t.ERow, --t.OERow;
            if (t.OTotalRow > r) --t.OTotalRow, --t.TotalRow;
            if (t.TemplateRow > r) --t.TemplateRow;
        }
    }
}

bool TMSWord::RowIsBlank(const TPrintTable& entry, int table, int row) {
    for (int c = entry.SCol; c <= entry.ECol; ++c) {
        std::string text;
        try {
            text = ActiveDocument->CellText(table, row, c);
        } catch (const std::exception&) {
            continue;
        }
        if (!Trim(text).empty()) return false;
    }
    return true;
}
