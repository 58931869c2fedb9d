#pragma once
// Valuation of an item's stock movements recorded in STOCKVALUE, by weighted average ("w") or first in,
// first out ("f"), and the check that a document line leaves no negative stock. The object only reads
// the table. Query mode lets a report walk an item's ledger row by row from one open cursor: each
// GetStockValue call takes one more row.
#include <memory>
#include <string>

#include "platform/StringList.h"

class TDBManager;
class TXDS;

class TValueStock {
public:
    TValueStock();
    ~TValueStock();
    TValueStock(const TValueStock&) = delete;
    TValueStock& operator=(const TValueStock&) = delete;

    bool QueryMode() const { return fQueryMode; }
    void SetQueryMode(bool value);
    // The next GetStockValue rebuilds its position.
    void InitStock() { OldItemId = 0; }

    double GetStockValue(double ItemId, double DocDate, double IssueQty, const std::string& VMethod,
                         const std::string& pLocid, double pCompid, double pBranchid, double pBatchid);
    double GetCostRate(double ItemId, double DocDate, double IssueQty, const std::string& VMethod,
                       const std::string& pLocid, double pCompid, double pBranchid, double pBatchid);
    double GetClosingStock(double ItemId, double DocDate, const std::string& VMethod,
                           const std::string& pLocid, double pCompid, double pBranchid, double pBatchid);
    // Splits the FIFO closing stock into the age buckets of PeriodStr ("0-30,31-60"); the quantities are
    // left in RValue. Answers an empty text.
    std::string GetStockAge(double ItemId, double DocDate, const std::string& PeriodStr,
                            const std::string& pLocid);
    // "T" when the document line leaves no negative stock, else the message for the user.
    std::string CheckStock(const std::string& pItemId, const std::string& pOldItemId,
                           const std::string& pDocDate, const std::string& pOldDocDate,
                           const std::string& pPlusOrMinus, const std::string& pQty,
                           const std::string& pOldQty, const std::string& pDec, const std::string& pLocId,
                           const std::string& pOldLocId);

    // The statement texts the valuation runs, for the session's database kind (also used by tests).
    std::string WeightedQueryText(double Locid, double Compid, double Branchid, double Batchid) const;
    std::string FifoRowQueryText(double Locid, double Compid, double Branchid, double Batchid) const;
    std::string FifoLotQueryText(double Locid, double Compid, double Branchid, double Batchid) const;
    std::string BalanceQueryText(const std::string& dbType, bool withLocation) const;

    TDBManager* dbm = nullptr;  // not owned; set by the owner
    double ParentDocId = 0;
    double TotalValue = 0, TotalQty = 0, IQty = 0, IssueRate = 0;
    double Rec_StockQty = 0, Rec_StockValue = 0, Iss_StockQty = 0, Iss_StockValue = 0;
    double Op_StockQty = 0, Op_StockValue = 0;
    platform::TStringList SRange, ERange, RValue;
    bool getcostrate_w_rebuild = true;
    std::string w_costquery;

private:
    struct Filters {
        double item = 0, loc = 0, comp = 0, branch = 0, batch = 0, date = 0;
    };
    void ProbeCancelColumn();
    void EnsureStockCursor();
    void OpenCursor(TXDS& q, const std::string& sql, const Filters& f);
    void OpenWeightedQuery(const Filters& f);
    void OpenFifoQueries(const Filters& f);
    // Row test of the scans on the row cursor.
    bool RowInScan(TXDS& q, double ItemId, double D);
    bool LotInScan(double ItemId, double D);
    // IssueRate from the totals, unless the quantity is 0.
    void Rerate();
    void OpenQueue(TXDS& q);
    double RebuildWeighted(const Filters& f, double IssueQty);
    double StepWeighted(double ItemId, double IssueQty);
    double WeightedCostValue(const Filters& f, double IssueQty);
    double ClosingWeighted(const Filters& f);
    void ScanFifo(const Filters& f, bool opening);
    void AdvanceFifoLots(double ItemId, double D, double Need, bool opening);
    double StepFifo(double ItemId, double DocDate, double IssueQty);
    double ConsumeFifo(double ItemId, double D, double Need);
    double FifoCostValue(const Filters& f, double IssueQty);
    double ConsumeFifoCost(double ItemId, double D, double Need);
    double ClosingFifo(const Filters& f);
    double Num(TXDS& q, const std::string& column);
    std::string ColumnText(TXDS& q, const std::string& column);
    void EnsureWork();
    double Balance(TXDS& q, double ItemId, double Locid, double D);
    void OpenLaterRows(double ItemId, double Locid, double D);
    void CheckFromDate(double ItemId, double Locid, double D, const std::string& porm, double Q,
                       std::string& r);
    void CheckMovedDate(double ItemId, double Locid, double NewDate, double OldDate, const std::string& porm,
                        double Qty, double OldQty, std::string& r);
    double Rounded(double v) const;

    bool fQueryMode = false;
    bool ReadValues = false;
    double OldItemId = 0, OldLocid = 0;
    std::unique_ptr<TXDS> StockValue, stockplus;
    std::unique_ptr<TXDS> work;  // made by TDBManager.GetXDS on first use
    double FIFOStartId = 0;
    std::string CancelStr;
    int csdec = 0;
};
