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
                    CopyTemplateRemainder();
                }
            }
        }
    });
}

void TMSWord::FillTable() {
    Trace(" ");
    Trace("\\\\UMSWord\\FillTable Starts");
    TPrintTable& t = *PrintTable;
    word::TWordDocument& d = *ActiveDocument;
    CountPass();
    // Each name fills the column its marker stands in (cells without a marker lie between them).
    auto fillRow = [&](int row) {
        for (int j = 0; j < t.Cols.Count(); ++j)
            d.SetCellText(mytable, row, t.ColNos[static_cast<size_t>(j)], ResolveFieldValue(t.Cols[j]));
    };
    const std::string first = t.Cols.Count() > 0 ? t.Cols[0] : std::string();
    const int J = CountRecords(first);
    if (J == 0) {
        Trace("\\\\UMSword\\ReplaceSelection Starts ");
        const int rows = std::min(t.RowCount, d.RowCount(mytable));
        for (int i = 1; i <= rows; ++i) {
            Trace("StartRow = " + std::to_string(i));
            Trace("InsRow =");
            for (const int c : t.ColNos) d.SetCellText(mytable, i, c, "");
        }
        Trace("\\\\UMSword\\ReplaceSelection Ends ");
    } else {
        const int K = CountUses(first);
        const int pages0 = d.TablePages(mytable);
        int InsRow = d.RowCount(mytable);
        CopyTemplateRemainder();
        t.TotalRow = t.OTotalRow;
        WriteBroughtDownRow(InsRow);
        bool complete = true;
        PrintedPageHeadTable = false;
        for (int i = K + 1; i <= J; ++i) {
            d.AddRowBefore(mytable, InsRow);
            CanCreateGridInNewPage = true;
            if (d.TablePages(mytable) > pages0) {
                fillRow(InsRow);
                if (!PageHeadTable.empty()) {
                    d.DeleteRow(mytable, InsRow + 1);
                    if (t.TotalRow > 0) --t.TotalRow;  // no total row stays none
                    ContinueTableAg();
                    CanCreateGridInNewPage = false;
                }
                complete = false;
                // Without a page-head or total row the search would leave the table behind its template
                // row: it goes on from that row, so the next pass prints the rows left.
                if (PageHeadTable.empty() && t.TotalRow == 0) d.SearchFromRow(mytable, InsRow + 1);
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
            if (t.TotalRow > 0) ++t.TotalRow;  // a table without a total row keeps none
        }
        if (complete) {
            const std::string last = d.RowText(mytable, InsRow);
            if (!ContainsStr(last, "#") && ContainsStr(last, "~")) d.DeleteRow(mytable, InsRow);
            if (d.RowCount(mytable) > 1 && ContainsStr(d.RowText(mytable, 2), "~")) {
                d.DeleteRow(mytable, 2);
                if (t.TotalRow > 2) --t.TotalRow;  // the total row moved up with it
            }
        }
        WriteTotalRow(complete);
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
    // Every grid column of the total row: a total can stand after cells without a marker.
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
        const std::string value = ResolveFieldValue(name);
        Trace("Row = " + std::to_string(r) + " " + name + " = " + value);
        d.SetCellText(mytable, r, c, value);
        totcols.SetStrings(c - t.SCol, value);
    }
    const std::string capCol = Var("TotalCaptionColumn"), caption = Var("cfcaption");
    if (!capCol.empty() && !caption.empty() && !Complete)
        d.SetCellText(mytable, r, StrToInt(Trim(capCol)), caption);
    d.SearchFromStart();
}

void TMSWord::CopyTemplateRemainder() {
    const int table = ActiveDocument->FoundTable();
    if (table > 0) ActiveDocument->CopyFromLastRow(table);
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
