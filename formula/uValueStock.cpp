// Stock valuation over STOCKVALUE (weighted average and first in, first out) and the availability
// check of a document line.
#include "formula/uValueStock.h"

#include <cmath>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/StatementParams.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DataPacket.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The sign is compared without regard to case. The weighted scans take a row that fails this test
// as an issue, so a row with any other sign lowers the stock there.
bool IsReceipt(TXDS& q) {
    return LowerCase(q.fieldbyname("plusorminus").AsString()) == "p";
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares TXDS, and
// unique_ptr needs the complete type to destroy its cursors.
TValueStock::TValueStock() = default;

TValueStock::~TValueStock() {
    // A cursor that was not created yet is null and is skipped. The others are closed before their
    // unique_ptr members release them.
    for (TXDS* q : {StockValue.get(), stockplus.get(), work.get()})
        if (q) q->close();
}

// Switching the mode changes the statement texts, so a position reached under the old mode is
// void. Clearing OldItemId makes the next GetStockValue for a nonzero item open its cursors again,
// and clearing ParentDocId ends the special treatment of an edited document.
void TValueStock::SetQueryMode(bool value) {
    fQueryMode = value;
    OldItemId = 0;
    ParentDocId = 0;
}

// ---------------------------------------------------------------------------------------------- cursors

void TValueStock::EnsureWork() {
    if (!work) work = dbm->GetXDS(nullptr);
}

// Finds out whether this database's STOCKVALUE has a CANCEL column, so that the other statements
// name it just where it exists. CancelStr starts with "and", so it can only be appended after a
// where clause, and it must come before any order by. The work cursor is used here and left
// closed, so nothing that is still being read may be open on it.
void TValueStock::ProbeCancelColumn() {
    EnsureWork();
    work->close();
    // The statement is run for its column list; whether a row comes back does not matter.
    work->SetSqlText("Select * from stockvalue where stockvalueid = 0");
    work->open();
    bool has = false;
    for (const std::string& f : work->Fields())
        if (SameText(f, "cancel")) has = true;
    CancelStr = has ? " and CANCEL <> 'T' " : "";
    work->close();
}

// The row cursor is created once and reused by the weighted, FIFO and closing calculations. They
// therefore share one position, and a calculation that opens its query ends the walk that was in
// progress.
void TValueStock::EnsureStockCursor() {
    if (StockValue) return;
    StockValue = std::make_unique<TXDS>("StockValue" + FloatToStr(dbm->gf->GenerateNumber()), dbm->Connection,
                                        dbm->gf);
    StockValue->setbuffered(true);
}

// Binds the parameters the statement names: i item, l location, c company, br branch, bt batch, d date.
void TValueStock::OpenCursor(TXDS& q, const std::string& sql, const Filters& f) {
    // The cursor may still hold the previous statement, so it is closed before the text is
    // replaced. Parameters are bound after the text is set and before the open.
    q.close();
    SetStatementText(q, sql);
    const std::vector<std::string> names = StatementParamNames(q);
    // Binding follows the names found in the statement, because the optional filters put :l, :c,
    // :br and :bt in the text just when their value is above 0. A name outside the known list is
    // bound as 0.
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const std::string n = LowerCase(names[i]);
        if (n == "d") {
            q.AssignParam(i, DateTimeToStr(f.date), "d");
            continue;
        }
        double v = 0;
        if (n == "i")
            v = f.item;
        else if (n == "l")
            v = f.loc;
        else if (n == "c")
            v = f.comp;
        else if (n == "br")
            v = f.branch;
        else if (n == "bt")
            v = f.batch;
        q.AssignParam(i, FloatToStr(v), "n");
    }
    q.open();
}

// Builds one of two kinds of statement. With getcostrate_w_rebuild it returns the ledger rows for
// the scans to add up; without it, one aggregate row that already carries the rate and the stock
// quantity.
std::string TValueStock::WeightedQueryText(double Locid, double Compid, double Branchid,
                                           double Batchid) const {
    std::string s;
    if (getcostrate_w_rebuild) {
        // In query mode the date limit is left out, so that one open cursor can serve steps on
        // later dates. The scans then stop by date through RowInScan.
        s = fQueryMode ? "Select * from stockvalue where itemid = :i "
                       : "Select * from stockvalue where itemid = :i and DOCDATE <= :d ";
    } else {
        // The built-in text divides net value by net quantity while both the quantity and the
        // resulting rate are positive: 48 over 4 gives 12. Otherwise it falls back to the average
        // of the receipts alone. A text in w_costquery must end before its where clause, which is
        // added below, and must deliver the columns rate and stockqty that the callers read.
        s = Trim(w_costquery).empty()
                ? "select case when sum(stock_qty)>0 and sum(stock_value)/sum(stock_qty)>0  then "
                  "sum(stock_value)/sum(stock_qty) else sum(case when lower(plusorminus)='p'  then "
                  "stock_value "
                  "else 0 end)/sum(case when lower(plusorminus)='p'  then stock_qty else 0 end) end as rate, "
                  "sum(stock_value) as stockvalue , sum(stock_qty) as stockqty from stockvalue "
                : w_costquery;
        s += fQueryMode ? " where itemid = :i " : " where itemid = :i and DOCDATE <= :d ";
    }
    if (Locid > 0) s += " and Locid=:l ";
    if (Compid > 0) s += " and Compid=:c ";
    if (Branchid > 0) s += " and Branchid=:br";
    if (Batchid > 0) s += " and batchid=:bt";
    s += CancelStr;
    // The running average depends on the order of movements, so the rows must come in date and
    // time order. The aggregate form has a single row and needs no order.
    if (getcostrate_w_rebuild) s += " order by DOCDATE, DOCTIME";
    return s;
}

namespace {

// Shared tail of the row and the lot statement. Both need the same filters and the same order,
// because the first receipt met in the rows is taken to be the first lot of the lot cursor.
std::string FifoFilters(double Locid, double Compid, double Branchid, double Batchid,
                        const std::string& cancel) {
    std::string s;
    if (Locid > 0) s += " and Locid=:l ";
    if (Compid > 0) s += " and Compid=:c ";
    if (Branchid > 0) s += " and Branchid=:br ";
    if (Batchid > 0) s += " and batchid=:bt ";
    return s + cancel + " order by DOCDATE, DOCTIME";
}

}  // namespace

std::string TValueStock::FifoRowQueryText(double Locid, double Compid, double Branchid,
                                          double Batchid) const {
    const std::string head =
        fQueryMode ? "Select * from STOCKVALUE where itemid= :i "
                   : "Select * from STOCKVALUE where ITEMID = :i and DOCDATE <= :d and LOCID=:l";
    return head + FifoFilters(Locid, Compid, Branchid, Batchid, CancelStr);
}

std::string TValueStock::FifoLotQueryText(double Locid, double Compid, double Branchid,
                                          double Batchid) const {
    // Falls back to plain "lower" when no session is attached, so the text can be built without a
    // database.
    const std::string lower = dbm && dbm->gf ? dbm->gf->SQLLower : "lower";
    const std::string head =
        fQueryMode ? "Select * from STOCKVALUE where itemid= :i and " + lower + "(plusorminus) = 'p' "
                   : "Select * from STOCKVALUE where itemid= :i and docdate <= :d and " + lower +
                         "(plusorminus) = 'p' and locid=:l";
    return head + FifoFilters(Locid, Compid, Branchid, Batchid, CancelStr);
}

void TValueStock::OpenWeightedQuery(const Filters& f) {
    OpenCursor(*StockValue, WeightedQueryText(f.loc, f.comp, f.branch, f.batch), f);
}

// Opens two cursors over the same movements: StockValue with receipts and issues, and stockplus
// with the receipts alone. The first drives the scan, the second moves ahead as issues use up the
// lots.
void TValueStock::OpenFifoQueries(const Filters& f) {
    OpenCursor(*StockValue, FifoRowQueryText(f.loc, f.comp, f.branch, f.batch), f);
    if (!stockplus) {
        stockplus = std::make_unique<TXDS>("Stockplus", dbm->Connection, dbm->gf);
        stockplus->setbuffered(true);
    }
    OpenCursor(*stockplus, FifoLotQueryText(f.loc, f.comp, f.branch, f.batch), f);
}

double TValueStock::Num(TXDS& q, const std::string& column) {
    return q.fieldbyname(column).AsFloat();
}

std::string TValueStock::ColumnText(TXDS& q, const std::string& column) {
    return q.fieldbyname(column).AsString();
}

// The end of the cursor is tested first, so no column is read past the last row. The date test is
// what ends a scan in query mode, where the statement itself has no date limit.
bool TValueStock::RowInScan(TXDS& q, double ItemId, double D) {
    return !q.eof() && Num(q, "itemid") == ItemId && q.fieldbyname("docdate").AsDateTime() <= D;
}

void TValueStock::Rerate() {
    // At quantity 0 the last rate stays in force, so an issue that exceeds the stock can still be
    // priced. The absolute values keep the rate from turning negative: a value of -50 on a
    // quantity of 5 gives 10.
    if (TotalQty != 0) IssueRate = std::fabs(TotalValue) / std::fabs(TotalQty);
}

// The receipt under the row cursor opens the FIFO lot queue (the totals are 0 when it does).
void TValueStock::OpenQueue(TXDS& q) {
    FIFOStartId = Num(q, "stockvalueid");
    TotalQty += Num(q, "qty");
    TotalValue += Num(q, "stockvalue");
    Rerate();
}

bool TValueStock::LotInScan(double ItemId, double D) {
    return RowInScan(*stockplus, ItemId, D);
}

// ------------------------------------------------------------------------------------- weighted average

double TValueStock::RebuildWeighted(const Filters& f, double IssueQty) {
    TXDS& q = *StockValue;
    OpenWeightedQuery(f);
    if (!getcostrate_w_rebuild) return q.isempty() ? 0 : IssueQty * Num(q, "rate");
    TotalQty = TotalValue = IssueRate = Op_StockQty = Op_StockValue = 0;
    const bool edited = ParentDocId > 0;
    q.first();
    while (RowInScan(q, f.item, f.date)) {
        if (IsReceipt(q)) {
            TotalQty += Num(q, "qty");
            TotalValue += Num(q, "stockvalue");
            if (TotalQty != 0) IssueRate = TotalValue / TotalQty;
        } else {
            // The scan breaks off before any later row of the edited document, so this
            // substitution takes effect just when the cursor's first row belongs to it. The
            // caller's new quantity then replaces the stored one.
            IQty = edited && Num(q, "sourceid") == ParentDocId ? IssueQty : Num(q, "qty");
            TotalQty -= IQty;
            TotalValue -= IQty * IssueRate;
        }
        Op_StockQty = TotalQty;
        Op_StockValue = TotalValue;
        q.next();
        // The test looks at the row just moved to, so the edited document's row stays under the
        // cursor uncounted.
        if (edited && !q.eof() && Num(q, "sourceid") == ParentDocId) break;
    }
    return IssueQty * IssueRate;
}

// Takes one row per call and advances, which is how a report walks the ledger. A receipt answers
// its own stored value. An issue answers the caller's quantity at the current rate, while the
// totals go down by the quantity stored in the row. When no row of the item is left, the result is
// still the caller's quantity at the last rate.
double TValueStock::StepWeighted(double ItemId, double IssueQty) {
    TXDS& q = *StockValue;
    double result = IssueRate * IssueQty;
    if (!q.eof() && Num(q, "itemid") == ItemId) {
        const double qty = Num(q, "qty");
        if (IsReceipt(q)) {
            TotalQty += qty;
            TotalValue += Num(q, "stockvalue");
            Rerate();
            result = Num(q, "stockvalue");
        } else {
            TotalQty -= qty;
            TotalValue -= qty * IssueRate;
            result = IssueRate * IssueQty;
        }
        q.next();
    }
    return result;
}

// Same scan as RebuildWeighted, but without the opening totals. In rebuild mode the result is a
// value for IssueQty; in aggregate mode it is already a rate per unit, and GetCostRate treats the
// two differently for that reason.
double TValueStock::WeightedCostValue(const Filters& f, double IssueQty) {
    TXDS& q = *StockValue;
    OpenWeightedQuery(f);
    if (!getcostrate_w_rebuild) return q.isempty() ? 0 : Num(q, "rate");
    TotalQty = TotalValue = IssueRate = 0;
    const bool edited = ParentDocId > 0;
    q.first();
    while (RowInScan(q, f.item, f.date)) {
        if (IsReceipt(q)) {
            TotalQty += Num(q, "qty");
            TotalValue += Num(q, "stockvalue");
            Rerate();
        } else {
            IQty = edited && Num(q, "sourceid") == ParentDocId ? IssueQty : Num(q, "qty");
            TotalQty -= IQty;
            TotalValue -= IQty * IssueRate;
        }
        q.next();
        if (edited && !q.eof() && Num(q, "sourceid") == ParentDocId) break;
    }
    return IssueQty * IssueRate;
}

// Adds up receipts and issues separately while keeping the running average. Received 10 for 100
// and 10 for 140 gives a rate of 12; an issue of 5 is then valued at 60 and leaves 15 worth 180.
// The aggregate form returns before these totals are reset, so they keep their earlier values.
double TValueStock::ClosingWeighted(const Filters& f) {
    TXDS& q = *StockValue;
    OpenWeightedQuery(f);
    if (!getcostrate_w_rebuild) return q.isempty() ? 0 : Num(q, "stockqty");
    TotalQty = TotalValue = IssueRate = 0;
    Rec_StockQty = Rec_StockValue = Iss_StockQty = Iss_StockValue = Op_StockQty = Op_StockValue = 0;
    q.first();
    while (RowInScan(q, f.item, f.date)) {
        const double qty = Num(q, "qty");
        if (IsReceipt(q)) {
            const double v = Num(q, "stockvalue");
            TotalQty += qty;
            TotalValue += v;
            Rerate();
            Rec_StockQty += qty;
            Rec_StockValue += v;
        } else {
            IQty = qty;
            TotalQty -= qty;
            TotalValue -= qty * IssueRate;
            Iss_StockQty += qty;
            Iss_StockValue += qty * IssueRate;
        }
        // Overwritten on each row dated before the filter date, so the last such row leaves the
        // opening stock, and movements on the date itself stay out of it.
        if (q.fieldbyname("docdate").AsDateTime() < f.date) {
            Op_StockQty = Rec_StockQty - Iss_StockQty;
            Op_StockValue = Rec_StockValue - Iss_StockValue;
        }
        q.next();
    }
    return TotalQty;
}

// ------------------------------------------------------------------------------------------------- FIFO

namespace {

// The FIFO scans count a row as a receipt unless this test holds, whereas the weighted scans count
// a row as an issue unless IsReceipt holds.
bool IsIssueFifo(TXDS& q) {
    return LowerCase(q.fieldbyname("plusorminus").AsString()) == "m";
}

}  // namespace

// The FIFO row scan up to the filter date. With `opening` (the rebuild of GetStockValue) the opening totals
// follow the scan; without it (the cost rate) the scan ends at the first row of the edited document.
void TValueStock::ScanFifo(const Filters& f, bool opening) {
    TotalQty = TotalValue = IssueRate = FIFOStartId = 0;
    // The totals will hold the remainder of the current lot, so ConsumeFifo must carry on from
    // them instead of reading the full lot again.
    if (opening) ReadValues = false;
    OpenFifoQueries(f);
    if (opening) Op_StockQty = Op_StockValue = 0;
    const bool edited = !opening && ParentDocId > 0;
    TXDS& q = *StockValue;
    q.first();
    // The queue is opened before the date test on purpose. If the first receipt is later than the
    // filter date, the loop does not run, and StepFifo does not open a queue; without this line
    // the issues that follow would be valued at 0.
    if (!q.eof() && LowerCase(ColumnText(q, "plusorminus")) == "p") OpenQueue(q);
    while (RowInScan(q, f.item, f.date)) {
        const double qty = Num(q, "qty");
        double taken = qty;  // what the current lot gives for an issue
        if (IsIssueFifo(q)) {
            if (qty <= TotalQty) {
                TotalQty -= qty;
                TotalValue -= qty * IssueRate;
            } else {
                // The current lot is short: it gives all it has, and IQty keeps the rest to be
                // found in later lots. With 10 left and an issue of 12, taken is 10 and IQty is 2.
                taken = TotalQty;
                IQty = qty - TotalQty;
                TotalValue -= TotalQty * IssueRate;
                TotalQty = 0;
            }
            if (opening) {
                Op_StockQty -= taken;
                Op_StockValue -= taken * IssueRate;
            }
            if (taken < qty) AdvanceFifoLots(f.item, f.date, IQty, opening);
        } else {
            const double v = Num(q, "stockvalue");
            // Needed when the ledger begins with an issue, so that the queue was not opened before
            // the loop. Later receipts are not added to the totals here, because they come in
            // through the lot cursor when the current lot is used up.
            if (FIFOStartId == 0) OpenQueue(q);
            if (opening) {
                Op_StockQty += qty;
                Op_StockValue += v;
            }
        }
        q.next();
        if (edited && !q.eof() && Num(q, "sourceid") == ParentDocId) break;
    }
}

// Takes the missing quantity from the lots after the current one. Continuing the case of 2 still
// needed, a next lot of 5 worth 60 sets the rate to 12, gives 24 and leaves 3 worth 36. The cursor
// stays on that lot, in step with the totals.
void TValueStock::AdvanceFifoLots(double ItemId, double D, double Need, bool opening) {
    if (FIFOStartId == 0) return;
    TXDS& lot = *stockplus;
    lot.next();
    while (LotInScan(ItemId, D)) {
        // Adding works like loading here, because the previous lot was brought down to quantity 0
        // before the cursor moved.
        TotalQty += Num(lot, "qty");
        TotalValue += Num(lot, "stockvalue");
        Rerate();
        if (Need <= TotalQty) {
            TotalQty -= Need;
            TotalValue -= Need * IssueRate;
            if (opening) {
                Op_StockQty -= Need;
                Op_StockValue -= Need * IssueRate;
            }
            return;
        }
        Need -= TotalQty;
        TotalValue -= TotalQty * IssueRate;
        if (opening) {
            Op_StockQty -= TotalQty;
            Op_StockValue -= TotalQty * IssueRate;
        }
        TotalQty = 0;
        lot.next();
    }
}

// Takes one row per call, like StepWeighted. A receipt answers its stored value; an issue draws
// the caller's IssueQty from the lots, not the quantity stored in the row. At the end of the item
// the result is 0.
double TValueStock::StepFifo(double ItemId, double DocDate, double IssueQty) {
    TXDS& q = *StockValue;
    double result = 0;
    if (!q.eof() && Num(q, "itemid") == ItemId) {
        result = LowerCase(ColumnText(q, "plusorminus")) == "p" ? Num(q, "stockvalue")
                                                                : ConsumeFifo(ItemId, DocDate, IssueQty);
        q.next();
    }
    return result;
}

// Values an issue lot by lot and keeps the remainder for the next call. With 4 left at 10 and a
// next lot of 6 worth 72, a need of 7 costs 40 plus 3 at 12, together 76, and leaves 3 worth 36.
double TValueStock::ConsumeFifo(double ItemId, double D, double Need) {
    double value = 0;
    if (FIFOStartId == 0) return 0;
    TXDS& lot = *stockplus;
    while (LotInScan(ItemId, D)) {
        // ReadValues says that the lot under the cursor has not been loaded yet. It lasts between
        // calls: if the next lot is later than D, the loop ends with the flag set, and a later
        // call with a higher date loads that lot first.
        if (ReadValues) {
            TotalQty = Num(lot, "qty");
            TotalValue = Num(lot, "stockvalue");
            Rerate();
        }
        if (Need <= TotalQty) {
            TotalQty -= Need;
            TotalValue -= Need * IssueRate;
            value += Need * IssueRate;
            ReadValues = false;
            Need = 0;
            break;
        }
        value += TotalQty * IssueRate;
        Need -= TotalQty;
        TotalValue -= TotalQty * IssueRate;
        TotalQty = 0;
        lot.next();
        ReadValues = true;
    }
    // What the lots cannot cover is priced at the last known rate.
    if (Need > 0) value += Need * IssueRate;
    return value;
}

double TValueStock::FifoCostValue(const Filters& f, double IssueQty) {
    // The scan must run first: it leaves the totals and the lot cursor at the point where the
    // requested issue starts to draw.
    ScanFifo(f, false);
    return ConsumeFifoCost(f.item, f.date, IssueQty);
}

// Draws like ConsumeFifo but loads the next lot as soon as it moves to it, so it does not depend
// on ReadValues. The totals on entry must be those of the lot under the cursor, as ScanFifo leaves
// them.
double TValueStock::ConsumeFifoCost(double ItemId, double D, double Need) {
    double value = 0;
    if (FIFOStartId == 0) return 0;
    TXDS& lot = *stockplus;
    while (LotInScan(ItemId, D)) {
        if (Need <= TotalQty) {
            TotalQty -= Need;
            TotalValue -= Need * IssueRate;
            value += Need * IssueRate;
            Need = 0;
            break;
        }
        value += TotalQty * IssueRate;
        Need -= TotalQty;
        TotalValue -= TotalQty * IssueRate;
        TotalQty = 0;
        lot.next();
        // A lot is loaded only if it lies within the date; otherwise the old rate stays and prices
        // the rest of the need below.
        if (LotInScan(ItemId, D)) {
            TotalQty = Num(lot, "qty");
            TotalValue = Num(lot, "stockvalue");
            Rerate();
        }
    }
    if (Need > 0) value += Need * IssueRate;
    return value;
}

// Replays the whole ledger up to the date. Besides the totals it leaves stockplus on the lot at
// which the issues stopped, and GetStockAge relies on that position.
double TValueStock::ClosingFifo(const Filters& f) {
    TotalQty = TotalValue = IssueRate = FIFOStartId = 0;
    OpenFifoQueries(f);
    Rec_StockQty = Rec_StockValue = Iss_StockQty = Iss_StockValue = Op_StockQty = Op_StockValue = 0;
    TXDS& q = *StockValue;
    q.first();
    while (RowInScan(q, f.item, f.date)) {
        const double qty = Num(q, "qty");
        if (IsIssueFifo(q)) {
            Iss_StockQty += qty;
            if (qty <= TotalQty) {
                TotalQty -= qty;
                TotalValue -= qty * IssueRate;
                Iss_StockValue += qty * IssueRate;
            } else {
                // The remainder of the current lot is still in the totals and must be used first,
                // so ConsumeFifo may not reload the lot. It gets the full quantity rather than the
                // shortage, because it empties that remainder itself.
                ReadValues = false;
                IQty = qty;
                Iss_StockValue += ConsumeFifo(f.item, f.date, qty);
            }
        } else {
            const double v = Num(q, "stockvalue");
            if (FIFOStartId == 0) OpenQueue(q);
            Rec_StockQty += qty;
            Rec_StockValue += v;
        }
        if (q.fieldbyname("docdate").AsDateTime() < f.date) {
            Op_StockQty = Rec_StockQty - Iss_StockQty;
            Op_StockValue = Rec_StockValue - Iss_StockValue;
        }
        q.next();
    }
    // The closing quantity of all lots, not what is left of the lot at which the issues stopped.
    return Rec_StockQty - Iss_StockQty;
}

// ---------------------------------------------------------------------------------------- public calls

double TValueStock::GetStockValue(double ItemId, double DocDate, double IssueQty, const std::string& VMethod,
                                  const std::string& pLocid, double pCompid, double pBranchid,
                                  double pBatchid) {
    const double Locid = dbm->gf->strtofloatz(pLocid);
    const std::string m = LowerCase(VMethod);
    // Only item and location are compared. A new walk over the same item and location with another
    // date, method, company, branch or batch has to begin with InitStock or SetQueryMode.
    const bool moved = ItemId != OldItemId || Locid != OldLocid;
    // The cancel column is looked up for the statements a call opens; a step along the open cursor opens
    // none, so a walk in query mode looks it up once per item and location, not on every row.
    const bool opens = m == "w" ? moved || !getcostrate_w_rebuild : m != "f" || moved;
    if (opens) ProbeCancelColumn();
    EnsureStockCursor();
    // The rebuild ends one day before the document date, so the movements of the day itself are
    // left to the steps.
    const Filters f{ItemId, Locid, pCompid, pBranchid, pBatchid, DocDate - 1};
    double result = 0;
    if (m == "w") {
        if (getcostrate_w_rebuild) {
            if (moved) RebuildWeighted(f, IssueQty);
            result = StepWeighted(ItemId, IssueQty);
        } else {
            result = RebuildWeighted(f, IssueQty);
        }
    } else if (m == "f") {
        if (moved) ScanFifo(f, true);
        result = StepFifo(ItemId, DocDate, IssueQty);
    } else {
        // An unknown method leaves here, before the remembered item and location are changed.
        return 0;
    }
    OldItemId = ItemId;
    OldLocid = Locid;
    return result;
}

// Answers a rate per unit. For FIFO this is an average over the lots drawn: 7 units costing 76
// give about 10.86.
double TValueStock::GetCostRate(double ItemId, double DocDate, double IssueQty, const std::string& VMethod,
                                const std::string& pLocid, double pCompid, double pBranchid,
                                double pBatchid) {
    ProbeCancelColumn();
    const double Locid = dbm->gf->strtofloatz(pLocid);
    EnsureStockCursor();
    const std::string m = LowerCase(VMethod);
    const Filters f{ItemId, Locid, pCompid, pBranchid, pBatchid, DocDate};
    double result = 0;
    if (m == "w") {
        if (getcostrate_w_rebuild) {
            const double v = WeightedCostValue(f, IssueQty);
            // The scan returned a value for the whole quantity, so it is divided here, with 0 as
            // the answer for a quantity of 0. The aggregate branch below already has a rate.
            result = IssueQty == 0 ? 0 : v / IssueQty;
        } else {
            result = WeightedCostValue(f, IssueQty);
        }
    } else if (m == "f") {
        const double v = FifoCostValue(f, IssueQty);
        result = IssueQty == 0 ? 0 : v / IssueQty;
    } else {
        return 0;
    }
    OldItemId = ItemId;
    return result;
}

double TValueStock::GetClosingStock(double ItemId, double DocDate, const std::string& VMethod,
                                    const std::string& pLocid, double pCompid, double pBranchid,
                                    double pBatchid) {
    ProbeCancelColumn();
    const double Locid = dbm->gf->strtofloatz(pLocid);
    EnsureStockCursor();
    const std::string m = LowerCase(VMethod);
    const Filters f{ItemId, Locid, pCompid, pBranchid, pBatchid, DocDate};
    double result = 0;
    if (m == "w")
        result = ClosingWeighted(f);
    else if (m == "f")
        result = ClosingFifo(f);
    else
        return 0;
    OldItemId = ItemId;
    return result;
}

// Under FIFO the stock on hand consists of the newest receipts, so the closing quantity is spread
// over the lots from the newest backwards. SRange, ERange and RValue run in parallel, one entry
// per period.
std::string TValueStock::GetStockAge(double ItemId, double DocDate, const std::string& PeriodStr,
                                     const std::string& pLocid) {
    SRange.Clear();
    ERange.Clear();
    RValue.Clear();
    TGeneralFunctions& g = *dbm->gf;
    // The list ends at the first empty piece, so a period after a doubled comma is not read.
    for (int n = 1;; ++n) {
        const std::string item = g.GetNthString(PeriodStr, n, ',');
        if (item.empty()) break;
        const size_t dash = item.find('-');
        SRange.Add(Trim(item.substr(0, dash)));
        std::string rest = dash == std::string::npos ? std::string() : item.substr(dash + 1);
        ERange.Add(Trim(rest.substr(0, rest.find('-'))));
        RValue.Add("0");
    }
    GetClosingStock(ItemId, DocDate, "f", pLocid, 0, 0, 0);
    TXDS& lot = *stockplus;
    // The lot at which the issues stopped; past the end that is the last lot.
    struct Lot {
        double id, item, date, qty;
    };
    std::vector<Lot> lots;
    const bool atEnd = lot.eof();
    // The stop position has to be saved before the loop below moves the same cursor through all
    // lots.
    if (!atEnd) FIFOStartId = Num(lot, "stockvalueid");
    for (lot.first(); !lot.eof(); lot.next())
        lots.push_back({Num(lot, "stockvalueid"), Num(lot, "itemid"), lot.fieldbyname("docdate").AsDateTime(),
                        Num(lot, "qty")});
    if (atEnd) FIFOStartId = lots.empty() ? 0 : lots.back().id;
    TotalQty = Rec_StockQty - Iss_StockQty;
    for (auto it = lots.rbegin(); it != lots.rend() && it->item == ItemId; ++it) {
        const double age = DocDate - it->date;
        // In query mode the lot statement has no date limit, so receipts later than DocDate can be
        // in the list. They are not part of the closing quantity and are passed over.
        if (age < 0) continue;
        // The lot where the issues stopped holds just what the newer lots leave over. With three
        // lots of 10 and 12 issued, 18 remain: the newest takes 10 and the middle one, the stop
        // lot, takes 8.
        double q = it->id == FIFOStartId ? TotalQty : it->qty;
        TotalQty -= q;
        if (TotalQty < 0) {
            TotalQty = 0;
            q = 0;
        }
        // Both ends of a period are inclusive, and the first period that fits takes the quantity,
        // so overlapping periods do not count a lot twice.
        for (int i = 0; i < SRange.Count(); ++i)
            if (StrToInt(SRange[i]) <= age && age <= StrToInt(ERange[i])) {
                RValue.SetStrings(i, FloatToStr(StrToFloat(RValue[i]) + q));
                break;
            }
        if (TotalQty == 0) break;
    }
    return "";
}

// ---------------------------------------------------------------------------------- availability check

double TValueStock::Rounded(double v) const {
    // Balances are rounded to the line's decimals before they are compared with 0, so that a tiny
    // binary remainder below 0 does not count as a shortage.
    return dbm->gf->PRound(v, csdec);
}

// Nets the movements up to and including the date: a row with sign "p" adds and any other
// subtracts. Access and Oracle get their own conditional function, other databases a standard case
// expression.
std::string TValueStock::BalanceQueryText(const std::string& dbType, bool withLocation) const {
    std::string s;
    if (dbType == "access")
        s = "Select sum(iif(plusorminus='p',qty,-qty)) from stockvalue where itemid=:i and docdate <= :d";
    else if (dbType == "oracle")
        s = "Select sum(decode(plusorminus,'p',qty,-qty)) from stockvalue where itemid=:i and docdate <= :d";
    else
        s = "Select sum(case when plusorminus='p' then qty else -qty end) from stockvalue where itemid=:i "
            "and "
            "docdate <= :d";
    if (withLocation) s += " and locid=:l";
    return s + CancelStr;
}

double TValueStock::Balance(TXDS& q, double ItemId, double Locid, double D) {
    Filters f;
    f.item = ItemId;
    f.loc = Locid;
    f.date = D;
    OpenCursor(q, BalanceQueryText(dbm->gf->dbase, Locid != 0), f);
    if (q.isempty()) return 0;
    // The sum has no alias and its column name depends on the database, so the value is read
    // through the first column, whatever it is called.
    const std::vector<std::string> cols = q.Fields();
    return cols.empty() ? 0 : q.fieldbyname(cols[0]).AsFloat();
}

// Takes the rows strictly after D, while the balance covers those up to D, so each movement is
// counted once. The order matters because the callers carry a running balance from row to row.
void TValueStock::OpenLaterRows(double ItemId, double Locid, double D) {
    Filters f;
    f.item = ItemId;
    f.loc = Locid;
    f.date = D;
    std::string s = Locid != 0 ? "select * from stockvalue where itemid = :i and docdate > :d and locid=:l "
                               : "select * from stockvalue where itemid = :i and docdate > :d ";
    OpenCursor(*work, s + CancelStr + " order by  DOCDATE, DOCTIME", f);
}

// Applies a change of Q to the balance on D and carries it through all later movements, since a
// change today can cause a shortage weeks later. The saved line is already in the balance, so Q is
// the difference: raising an issue from 5 to 8 gives 3, and a balance of 2 falls to -1. The result
// text is written on a shortage and otherwise left as it was.
void TValueStock::CheckFromDate(double ItemId, double Locid, double D, const std::string& porm, double Q,
                                std::string& r) {
    double b = 0;
    {
        std::unique_ptr<TXDS> t(dbm->GetXDS(nullptr));
        b = Balance(*t, ItemId, Locid, D);
        t->close();
    }
    work->close();
    double bal = Rounded(porm == "p" ? b + Q : b - Q);
    if (bal < 0) {
        r = "Not enough stock on " + DateTimeToStr(D);
        return;
    }
    OpenLaterRows(ItemId, Locid, D);
    for (work->first(); !work->eof(); work->next()) {
        const double qty = Num(*work, "qty");
        bal = Rounded(ColumnText(*work, "plusorminus") == "p" ? bal + qty : bal - qty);
        if (bal < 0) {
            r = "Not enough stock on " + ColumnText(*work, "docdate");
            break;
        }
    }
    work->close();
}

// A line that changes its date acts at two points: A is its effect on the earlier date D1, B on
// the later date D2. Moving an issue of 5 from day 10 to day 20 gives A = 5 and B = -5. If the
// balance on day 10 is 2, it becomes 7, an issue of 4 on day 15 leaves 3, and B takes it to -2, a
// shortage.
void TValueStock::CheckMovedDate(double ItemId, double Locid, double NewDate, double OldDate,
                                 const std::string& porm, double Qty, double OldQty, std::string& r) {
    const bool p = porm == "p";
    double D1, D2, A, B;
    if (OldDate > NewDate) {
        D1 = NewDate;
        A = p ? Qty : -Qty;
        D2 = OldDate;
        B = p ? -OldQty : OldQty;
    } else {
        D1 = OldDate;
        A = p ? -OldQty : OldQty;
        D2 = NewDate;
        B = p ? Qty : -Qty;
    }
    double bal = Rounded(A + Balance(*work, ItemId, Locid, D1));
    work->close();
    if (bal < 0) {
        r = "Not enough stock on " + DateTimeToStr(D1);
        return;
    }
    OpenLaterRows(ItemId, Locid, D1);
    // Stays true until B has been applied, so that it enters the balance once.
    bool pending = true;
    for (work->first(); !work->eof(); work->next()) {
        const std::string pm = ColumnText(*work, "plusorminus");
        const double date = work->fieldbyname("docdate").AsDateTime();
        if (p && pending && date >= D2) {
            bal = Rounded(bal + B);
            pending = false;
        }
        // For an issue line, B is held back until the first issue row of D2 or the first row after
        // that day, so receipts listed ahead of it on D2 count first.
        if (porm == "m" && pending && ((date == D2 && pm == "m") || date > D2)) {
            bal = Rounded(bal + B);
            pending = false;
        }
        const double qty = Num(*work, "qty");
        bal = Rounded(pm == "p" ? bal + qty : bal - qty);
        if (bal < 0) {
            r = "Not enough stock on " + ColumnText(*work, "docdate");
            work->close();
            return;
        }
    }
    // No row came at which B could be applied, so its effect is tested against the final balance.
    if (pending && Rounded(bal + B) < 0) r = "Not enough stock on " + DateTimeToStr(D2);
    work->close();
}

// Chooses between one check and two. A line that keeps its item and location is checked for its
// net change, or through CheckMovedDate when the date changed. Otherwise the old line is taken
// back at its old place and the new one is checked at its own.
std::string TValueStock::CheckStock(const std::string& pItemId, const std::string& pOldItemId,
                                    const std::string& pDocDate, const std::string& pOldDocDate,
                                    const std::string& pPlusOrMinus, const std::string& pQty,
                                    const std::string& pOldQty, const std::string& pDec,
                                    const std::string& pLocId, const std::string& pOldLocId) {
    ProbeCancelColumn();
    TGeneralFunctions& g = *dbm->gf;
    const double ItemId = StrToFloat(pItemId), OldId = StrToFloat(pOldItemId);
    const double Qty = StrToFloat(pQty), OldQty = StrToFloat(pOldQty);
    const double Locid = g.strtofloatz(pLocId), OldLocid = g.strtofloatz(pOldLocId);
    csdec = pDec.empty() ? 2 : StrToInt(pDec);
    std::string r = "T";
    // An old item or a location of 0 counts as not given and does not make the line a different
    // one.
    const bool sameLine =
        (OldId == 0 || OldId == ItemId) && (OldLocid == 0 || Locid == 0 || OldLocid == Locid);
    if (sameLine) {
        if (!pOldDocDate.empty() && pOldDocDate != pDocDate)
            CheckMovedDate(ItemId, Locid, StrToDateTime(pDocDate), StrToDateTime(pOldDocDate), pPlusOrMinus,
                           Qty, OldQty, r);
        else
            CheckFromDate(ItemId, Locid, StrToDateTime(pDocDate), pPlusOrMinus, Qty - OldQty, r);
    } else {
        // Removing the old line is passed as a negative quantity, which matters for a receipt,
        // whose goods may have been issued since. The new place is checked only if this passes, so
        // the first shortage found is the one reported.
        CheckFromDate(OldId, OldLocid, StrToDateTime(pOldDocDate.empty() ? pDocDate : pOldDocDate),
                      pPlusOrMinus, -OldQty, r);
        if (r == "T") CheckFromDate(ItemId, Locid, StrToDateTime(pDocDate), pPlusOrMinus, Qty, r);
    }
    return r;
}
