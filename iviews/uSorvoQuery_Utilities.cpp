// Small operations of the report's open, print and output paths: the index-page settings, hyperlink
// columns, the workflow column test, the refresh of a report shown in a grid, a row of another grid
// registered as the column variables, and the ledger details of a voucher that the formula engine asks
// for.
#include "iviews/uSorvoQuery.h"

#include <cmath>
#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Lines of at most 65 characters joined by "~", broken after a blank or a hyphen; a quoted text (single
// or double quotes) is never broken, and a "~" already in the text ends a line.
std::string WrapLedgerNarration(const std::string& text) {
    constexpr size_t kWidth = 65;
    std::string out;
    // start is where the current output line begins, and brk is the position just after its last
    // blank or hyphen. The cut is made there, so the blank or hyphen stays at the end of the
    // earlier line.
    size_t start = 0, brk = std::string::npos;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // Within quotes neither blanks, hyphens nor "~" count. An apostrophe also opens a quoted
        // text, and if none follows to close it, the remainder stays on one line.
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if (ch == '~') {
            out.append(text, start, i + 1 - start);
            start = i + 1;
            brk = std::string::npos;
            continue;
        } else if (ch == ' ' || ch == '-') {
            brk = i + 1;
        }
        // With 70 characters and the last blank at index 60, brk is 61; at index 65 the line has
        // 66 characters and is cut after 61. Without a break position the line runs on beyond the
        // width to the next one. No break position is lost by the reset, since none lies between
        // brk and i.
        if (!quote && i + 1 - start > kWidth && brk != std::string::npos && brk > start) {
            out.append(text, start, brk - start);
            out += '~';
            start = brk;
            brk = std::string::npos;
        }
    }
    out.append(text, start, std::string::npos);
    return out;
}

// A text of 15 characters or more is returned whole. The test also keeps the unsigned subtraction
// from wrapping round.
std::string PadTo15(const std::string& s) {
    return s.size() >= 15 ? s : s + std::string(15 - s.size(), ' ');
}

}  // namespace

void TSorvoQuery::SetIndexPageProperty() {
    printIndexPage = LowerCase(parser->GetVarValue("indexpage")) == "true";
    IsAppendIndpage = LowerCase(parser->GetVarValue("appendindexpage")) == "true";
    const std::string start = parser->GetVarValue("startingpageno");
    // Stays 0 when the variable is blank or not a number; the latter is also logged.
    startingpageno = 0;
    if (start.empty()) return;
    try {
        startingpageno = StrToInt(start);
    } catch (const std::exception& e) {
        ErrorLog("SetIndexPageProperty", e.what());
    }
}

void TSorvoQuery::MapHyperlinkColumns() {
    for (size_t i = 0; i < Cols.size(); ++i) {
        const std::string name = LowerCase(Cols[i]->columnname);
        if (!EndsStr("_hlink", name)) continue;
        // "_hlink" has six characters, so "Item_hlink" leads to column "Item". HlinkColNo counts
        // from 0, unlike the numbers that GetColNo returns. Without a base column the link column
        // is left alone.
        if (pColData base = GetColData(Cols[i]->columnname.substr(0, name.size() - 6)))
            base->HlinkColNo = static_cast<int>(i);
    }
}

bool TSorvoQuery::HasWkidColumn() const {
    return colNoByName_.count("wkid") > 0;
}

void TSorvoQuery::RefreshView() {
    RefQuery = true;
    filterreccount = 0;
    RecordNo = 0;
    // Clears RefQuery on each way out, including the early returns below and an exception.
    const platform::ScopeExit clearAtEnd([this] { RefQuery = false; });
    TStringGrid* grid = fStringGrid;
    if (!grid) return;
    TGeneralFunctions& g = gf();
    // A pivot report leaves the shared page settings alone, and a pagesize of 0 keeps the page
    // size already set there.
    if (pivot < 0 && g.IViewSQLPagination) {
        if (pagesize != 0) g.pagination_pagesize = pagesize;
        g.pagination_pageno = pageno;
    }
    // Puts the break state back to that of a new run. Otherwise the first row would be compared
    // with the last row of the previous fill and could set off a subtotal.
    RunningGrpValue.clear();
    FirstFlag = true;
    // Remembered before the grid is cleared, so that the user's position can be restored after the
    // refill.
    const int row = GridRow, col = GridCol;
    ClearStringGrid();
    RemovePivotColumns();
    OldValues.Clear();
    if (CallCreateColumns) CallCreateColumns();
    ActiveRow = grid->FixedRows - 1;
    grid->SetRowCount(grid->FixedRows + 1);
    for (const auto& q : QueryList) {
        if (!q) continue;
        // The refresh rewinds queries that are open and does not open them. If one is closed it
        // ends here, with the grid already emptied and the old position not restored.
        if (!q->Active()) return;
        q->first();
    }
    CopyToGrid();
    // The new fill may be shorter: with row 12 selected and 8 rows left, the selection moves to
    // row 7, the last one.
    GridRow = row < grid->RowCount() ? row : grid->RowCount() - 1;
    GridCol = col;
    RegisterRow(GridRow);
    if (OnRefreshHeading) OnRefreshHeading();
}

void TSorvoQuery::RegisterRow(int ARow, TStringGrid& TmpGrid) {
    // A negative row stands for the current row of the report's grid.
    if (ARow < 0) ARow = GridRow;
    const std::string marker = TmpGrid.Cell(TmpGrid.ColCount() - 1, ARow);
    // The last grid column carries the row's marker. A row marked just "[GT]", for example, is
    // passed over, and the variables keep their earlier values.
    if (!ContainsStr(marker, "0") && !ContainsStr(marker, "1") && !ContainsStr(marker, "[v]")) return;
    for (const auto& col : Cols) {
        const char type = col->datatype.empty() ? 'c' : col->datatype[0];
        // The number from GetColNo counts from 1 and is used as the grid column directly, so grid
        // column 0 is not read.
        parser->SetVarValue(col->VIndex, type, Trim(TmpGrid.Cell(GetColNo(col->columnname), ARow)));
    }
}

// Appends to ResultStr and does not clear it, so the caller decides what stands before. "~" ends a
// line, and the reference and cheque lines are left out when all their parts are blank.
void TSorvoQuery::GetLedgerDetails(const std::string& Refno, double RefDt, const std::string& ChequeNo,
                                   double ChqDt, const std::string& BnkName, const std::string& t1narr,
                                   double trans1id, const std::string& Mname, std::string& ResultStr) {
    TGeneralFunctions& g = gf();
    // A date of 0 means that there is none and gives an empty text rather than the calendar's
    // starting day.
    const auto dateText = [&](double date) {
        return date == 0 ? std::string() : DateToStr(date, g.ShortDateFormat);
    };
    const std::string refDate = dateText(RefDt);
    if (!Refno.empty() || !refDate.empty())
        ResultStr += "Ref. No: " + PadTo15(Refno) + " Ref Dt.:" + refDate + "~";
    const std::string chqDate = dateText(ChqDt);
    if (!ChequeNo.empty() || !chqDate.empty() || !BnkName.empty())
        ResultStr += "Chq. No: " + PadTo15(ChequeNo) + " Chq Dt.:" + chqDate + " Bank :" + BnkName + "~";
    const std::string narration = WrapLedgerNarration(t1narr);
    // The voucher id as decimal digits: a whole number without exponent or decimals.
    const std::string id = trans1id == std::floor(trans1id) && std::fabs(trans1id) < 9e18
                               ? std::to_string(static_cast<long long>(trans1id))
                               : FloatToStr(trans1id, DefaultFormatSettings());
    std::unique_ptr<TXDS> q(Dbm().GetXDS(nullptr));
    q->setbuffered(true);
    // Reads the other ledgers of the same voucher. The name passed in is excluded, and both sides
    // are lower-cased so that a difference in case does not let it through.
    SetDatasetSql(*q,
                  "select m1.mname,t2.dbamount,t2.cramount,t2.dbcr from trans2 t2,trans1 t1 ,master m1 where "
                  "t1.trans1id=" +
                      id + " and lower(m1.mname) <> " + QuotedStr(LowerCase(Mname)) +
                      " and t1.trans1id=t2.trans1id and t2.mid=m1.masterid");
    q->open();
    // Without another ledger on the voucher the narration is left out as well, not just the ledger
    // lines.
    if (!q->eof()) {
        const std::string again = Trim(WrapLedgerNarration(narration));
        if (!again.empty()) ResultStr += again + "~";
        for (; !q->eof(); q->next()) {
            const std::string dbcr = q->fieldbyname("dbcr").AsString();
            // Each line starts with its own "~". As the narration already ends with one, an empty
            // line separates the two. A "db" row shows dbamount, anything else cramount, for
            // example "Cash 500 Db".
            ResultStr += "~" + q->fieldbyname("mname").AsString() + " " +
                         (LowerCase(dbcr) == "db" ? q->fieldbyname("dbamount").AsString()
                                                  : q->fieldbyname("cramount").AsString()) +
                         " " + dbcr;
        }
    }
    q->close();
}
