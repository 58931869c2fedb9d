#pragma once
// Material-requirements planning over a window of demand dates. Each demand's item is exploded through
// its bill of materials level by level (dates offset by lead times, quantities multiplied down the tree)
// into one MRPTABLE row per tree node; the rows of each item are then netted in date order against stock
// on hand, scheduled receipts and safety stock, rounded up to lot sizes, and the order quantities are
// pushed down the tree again and written back. MRPTABLE holds the result of the latest run only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TDBManager;
class TQoProvider;
class TXDS;

using TOnSetProgress = std::function<void(const std::string& s)>;

// One MRPTABLE row in the netting.
struct TMRec {
    int Recid = 0;
    double ItemId = 0;
    double FinalQty = 0;
    double Safe = 0;
    double LSize = 0;
    double AvlQty = 0;
    double DemandQty = 0;
};
using pMRec = TMRec*;

class TMRPRun {
public:
    TMRPRun();
    ~TMRPRun();
    TMRPRun(const TMRPRun&) = delete;
    TMRPRun& operator=(const TMRPRun&) = delete;

    // The whole planning for StartDate to EndDate, in a transaction of its own when none is open.
    void RunMRP();

    // The statement a configuration document without the element gives, for a database kind.
    static std::string DefaultLoadBOMSQL(const std::string& kind);
    static std::string DefaultSchRecSQL(const std::string& kind);
    static std::string DefaultStockSQL(const std::string& kind);
    static std::string DefaultStockParamSQL(const std::string& kind);
    // Quantity rounded up to whole lots; a lot of 0 leaves it unchanged.
    static double RoundToLot(double Qty, double Lot);

    std::unique_ptr<TXDS> Demand, MRP, BOM, BOMMast, Work, SchRec;
    std::string BOMId;
    std::string LoadBOMSQL, StockSQL, SchRecSQL, StockParamSQL;
    int MRPTableId = 0;
    platform::TStringList ReqDateList;
    platform::TStringList QtyList;
    std::vector<pMRec> IList;
    std::vector<pMRec> BList;
    pMRec MRec = nullptr;
    platform::TDateTime StartDate = 0;
    platform::TDateTime EndDate = 0;
    TOnSetProgress SetProgress;
    TDBManager* dbm = nullptr;   // not owned
    TQoProvider* qop = nullptr;  // not owned
    // Where the configuration document comes from; empty: the provider's GetBOMXML.
    std::function<std::optional<platform::TXMLDocument>()> OnGetBOMXML;
    // A message for the user; empty: the console when interactive, else the trace.
    std::function<void(const std::string& text)> OnShowMessage;

private:
    void LoadStatements();
    void OpenDemand();
    void ExplodeDemands();
    void ExplodeBOM();
    void AppendRow();
    void NetRequirements();
    void PropagateQuantities();
    void Renet(int RowId, double DemandQty, double Item);
    void WriteResults();

    void ClearRecords();
    std::unique_ptr<TXDS> NewXDS(const std::string& name) const;
    void Trace(const std::string& s) const;
    void ShowMessage(const std::string& text) const;
    // The date as the connection's date expression shows it (traces).
    std::string DateParamText(platform::TDateTime d) const;
    // Opens an item statement with the item bound to the parameter it names for it ("i" or "itemid") and
    // the dates to "s" and "e".
    void OpenForItem(TXDS& q, const std::string& sql, const std::string& item,
                     const platform::TDateTime* s = nullptr, const platform::TDateTime* e = nullptr) const;
    // Column `index` of the first row as a number; 0 without rows.
    static double Column(TXDS& q, int index);
    static void SetSlot(platform::TStringList& list, int slot, const std::string& value);

    std::vector<std::unique_ptr<TMRec>> records_;  // every record IList and BList point to
};
