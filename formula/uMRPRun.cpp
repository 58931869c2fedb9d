// The material-requirements planning run: demand explosion into MRPTABLE, netting against stock,
// receipts and safety stock with lot rounding, and the order quantities pushed down the trees.
#include "formula/uMRPRun.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/SessionNotice.h"
#include "formula/StatementParams.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

constexpr const char* kNoMrpTag = "<mrp> tag is not found";

// A statement the run needs; without a configuration document there is none.
const std::string& Needed(const std::string& sql) {
    if (Trim(sql).empty()) throw Exception(kNoMrpTag);
    return sql;
}

void Bind(TXDS& q, int index, const std::string& value, char type = 'c') {
    q.AssignParam(index, value, std::string(1, type));
}

}  // namespace

TMRPRun::TMRPRun() = default;

TMRPRun::~TMRPRun() {
    for (TXDS* q : {Demand.get(), MRP.get(), BOM.get(), BOMMast.get(), Work.get(), SchRec.get()})
        if (q) q->close();
    ClearRecords();
}

// ---------------------------------------------------------------------------------------------- helpers

std::unique_ptr<TXDS> TMRPRun::NewXDS(const std::string& name) const {
    return std::make_unique<TXDS>(name, dbm->Connection, dbm->gf);
}

void TMRPRun::Trace(const std::string& s) const {
    SessionTrace(dbm, s);
}

void TMRPRun::ShowMessage(const std::string& text) const {
    SessionMessage(dbm, OnShowMessage, text);
}

std::string TMRPRun::DateParamText(TDateTime d) const {
    const TGeneralFunctions& g = *dbm->gf;
    return StringReplace(g.DbDateString, ":value", g.ConvertToDBDateTime(dbm->Connection->DbType, d),
                         rfReplaceAll);
}

void TMRPRun::OpenForItem(TXDS& q, const std::string& sql, const std::string& item, const TDateTime* s,
                          const TDateTime* e) const {
    q.close();
    SetStatementText(q, Needed(sql));
    const std::vector<std::string> names = StatementParamNames(q);
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const std::string n = LowerCase(names[i]);
        if (n == "i" || n == "itemid")
            Bind(q, i, item);
        else if (n == "s" && s)
            Bind(q, i, DateTimeToStr(*s), 'd');
        else if (n == "e" && e)
            Bind(q, i, DateTimeToStr(*e), 'd');
    }
    q.open();
}

double TMRPRun::Column(TXDS& q, int index) {
    if (q.eof()) return 0;
    return q.fieldbyname(q.Fields().at(static_cast<size_t>(index))).AsFloat();
}

void TMRPRun::SetSlot(TStringList& list, int slot, const std::string& value) {
    if (slot < list.Count())
        list.SetStrings(slot, value);
    else
        list.Add(value);
}

void TMRPRun::ClearRecords() {
    IList.clear();
    BList.clear();
    MRec = nullptr;
    records_.clear();
}

double TMRPRun::RoundToLot(double Qty, double Lot) {
    if (Lot == 0) return Qty;
    const double ratio = Qty / Lot;
    double n = static_cast<double>(static_cast<long long>(ratio));
    if (ratio - n > 0) n += 1;
    return n * Lot;
}

// ----------------------------------------------------------------------------------------- statements

std::string TMRPRun::DefaultLoadBOMSQL(const std::string&) {
    return "Select * from BOMTree where BOMId = :BOMID order by mtreeid";
}

std::string TMRPRun::DefaultSchRecSQL(const std::string& kind) {
    if (kind == "oracle")
        return "Select Nvl(Sum(RecQty-IssQty),0) FROM SCHREC WHERE Itemid = :i and RecDate > :s and RecDate "
               "<= :e";
    if (kind == "access")
        return "Select IIf(IsNull(Sum(RecQty-IssQty)),0,Sum(RecQty-IssQty)) FROM SCHREC WHERE Itemid = :i "
               "and "
               "RecDate > :s and RecDate <= :e";
    return "Select Coalesce(Sum(RecQty-IssQty),0) FROM SCHREC WHERE Itemid = :i and RecDate > :s and RecDate "
           "<= :e";
}

std::string TMRPRun::DefaultStockSQL(const std::string& kind) {
    if (kind == "oracle")
        return "Select nvl(sum(decode(plusorminus, 'p', qty, 0-qty)), 0) sumqty from stockvalue where "
               "sitemid = :i";
    if (kind == "access")
        return "Select IIf(IsNull(sum(IIf(plusorminus = 'p', qty, 0-qty))), 0, sum(IIf(plusorminus = 'p', "
               "qty, "
               "0-qty))) as sumqty from stockvalue where sitemid = :i";
    return "Select coalesce(sum(case when plusorminus = 'p' then qty else 0-qty end), 0) as sumqty from "
           "stockvalue "
           "where sitemid = :i";
}

std::string TMRPRun::DefaultStockParamSQL(const std::string&) {
    return "Select SafetyStock, LotSize from itemmaster where itemmasterid = :i";
}

// ================================================================================================= run

void TMRPRun::RunMRP() {
    // One transaction of its own: a failure never leaves half a result in MRPTABLE.
    const std::string connection = dbm->Connection->ConnectionName;
    const bool own = !dbm->InTransaction();
    if (own) dbm->StartTransaction(connection);
    ScopeExit rollBack([&] {  // unless committed; the run's own failure is the one that goes on
        if (own && dbm->InTransaction()) dbm->RollBack(connection);
    });
    Work = NewXDS("Work");
    SchRec = NewXDS("SchRec");
    MRP = NewXDS("MRP");
    LoadStatements();
    OpenDemand();
    ExplodeDemands();
    NetRequirements();
    PropagateQuantities();
    WriteResults();
    if (own) dbm->Commit(connection);
    rollBack.Release();
}

void TMRPRun::LoadStatements() {
    const std::optional<TXMLDocument> doc = OnGetBOMXML ? OnGetBOMXML()
                                            : qop       ? qop->GetBOMXML()
                                                        : std::nullopt;
    const TXMLNode mrp = doc && !doc->IsEmpty() ? doc->DocumentElement().FindNode("mrp") : TXMLNode();
    if (!mrp) {
        ShowMessage(kNoMrpTag);
        return;
    }
    const std::string kind = dbm->Connection->DbType;
    auto read = [&](const char* element, const std::string& fallback) {
        const TXMLNode n = mrp.FindNode(element);
        return n ? n.Text() : fallback;
    };
    LoadBOMSQL = read("getbom", DefaultLoadBOMSQL(kind));
    SchRecSQL = read("getschrec", DefaultSchRecSQL(kind));
    StockSQL = read("getstock", DefaultStockSQL(kind));
    StockParamSQL = read("getstockparams", DefaultStockParamSQL(kind));
}

void TMRPRun::OpenDemand() {
    Trace("st - " + DateParamText(StartDate));
    Trace("ed - " + DateParamText(EndDate));
    Demand = NewXDS("Demand");
    Demand->SetSqlText("Select * from Demand where DemandDate between :st and :ed and demandqty > 0");
    Bind(*Demand, 0, DateTimeToStr(StartDate), 'd');
    Bind(*Demand, 1, DateTimeToStr(EndDate), 'd');
    Demand->open();
}

void TMRPRun::ExplodeDemands() {
    Trace(">>Firing Sql - Delete from MRPTABLE");
    Work->close();
    Work->SetSqlText("Delete from MRPTABLE");
    // A remote-login session runs every statement by opening it.
    if (dbm->gf->RemoteLogin)
        Work->open();
    else
        Work->execsql();
    MRPTableId = 1;
    const bool hasBomColumn = Demand->findfield("bomid") != nullptr;
    const std::string connectNo = IntToStr(dbm->gf->SesCount);
    for (; !Demand->eof(); Demand->next()) {
        if (Demand->fieldbyname("demandqty").AsFloat() == 0) continue;
        if (hasBomColumn) {
            BOMId = Demand->fieldbyname("bomid").AsString();
        } else {
            const std::string item = Demand->fieldbyname("itemid").AsString();
            Trace("i - " + item);
            if (!BOMMast) BOMMast = NewXDS("BOMMast");
            BOMMast->close();
            BOMMast->SetSqlText("Select Bomid from BOMMaster where itemid = :i");
            Bind(*BOMMast, 0, item, 'n');
            BOMMast->open();
            BOMId = BOMMast->eof() ? std::string() : BOMMast->fieldbyname(BOMMast->Fields().at(0)).AsString();
            BOMMast->close();
        }
        Trace("bomid - " + BOMId);
        Trace("connectno - " + connectNo);
        if (!BOM) BOM = NewXDS("BOM");
        BOM->close();
        SetStatementText(*BOM, Needed(LoadBOMSQL));
        const std::vector<std::string> names = StatementParamNames(*BOM);
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            if (SameText(names[i], "bomid"))
                Bind(*BOM, i, BOMId);
            else if (names.size() > 1 && SameText(names[i], "connectno"))
                Bind(*BOM, i, connectNo);
        }
        BOM->open();
        if (!BOM->eof()) ExplodeBOM();
        BOM->close();
    }
}

void TMRPRun::AppendRow() {
    Trace(">>Posting To MRP Table");
    Trace(BOM->fieldbyname("itemid").AsString());
    Trace("BOM Qty" + BOM->fieldbyname("bomqty").AsString());
    MRP->Append("mrptable");
    MRP->Submit("mrptableid", IntToStr(MRPTableId++), "c");
    MRP->Submit("itemid", BOM->fieldbyname("itemid").AsString(), "c");
    MRP->Submit("bomqty", BOM->fieldbyname("bomqty").AsString(), "c");
    MRP->Submit("finalqty", "0", "c");
    MRP->Submit("bomtreeid", BOM->fieldbyname("bomtreeid").AsString(), "c");
}

void TMRPRun::ExplodeBOM() {
    MRP->close();
    MRP->SetSqlText("Select * from MRPTABLE");
    MRP->open();

    auto post = [&](const std::string& reqDate, const std::string& planDate, const std::string& qty,
                    const std::string& level) {
        Trace("Reqdate - " + reqDate);
        Trace("Plandate - " + planDate);
        Trace("DemanQty - " + qty);
        Trace("Mlevel - " + level);
        MRP->Submit("reqdate", reqDate, "d");
        MRP->Submit("plandate", planDate, "d");
        MRP->Submit("Demandqty", qty, "c");
        MRP->Submit("mlevel", level, "c");
        MRP->Post();
    };
    auto leadTime = [&] { return static_cast<int>(BOM->fieldbyname("leadtime").AsFloat()); };

    // The root: the demand's date and quantity.
    AppendRow();
    const TDateTime demandDate = Demand->fieldbyname("demanddate").AsDateTime();
    const std::string rootPlan = DateTimeToStr(IncDay(demandDate, -leadTime()));
    const std::string demandQty = Demand->fieldbyname("demandqty").AsString();
    post(DateTimeToStr(demandDate), rootPlan, demandQty, BOM->fieldbyname("mlevel").AsString());
    ReqDateList.Clear();
    QtyList.Clear();
    ReqDateList.Add(rootPlan);
    QtyList.Add(demandQty);

    // Each component starts from its parent's plan date and quantity.
    for (BOM->next(); !BOM->eof(); BOM->next()) {
        const int L = static_cast<int>(BOM->fieldbyname("mlevel").AsFloat());
        AppendRow();
        if (L < 2) {
            ShowMessage("Improper bom tree");
            throw Exception("Improper bom tree");
        }
        const std::string reqDate = ReqDateList[L - 2];
        const std::string planDate = DateTimeToStr(IncDay(StrToDateTime(reqDate), -leadTime()));
        const std::string qty = FloatToStr(StrToFloat(QtyList[L - 2]) * BOM->fieldbyname("bomqty").AsFloat());
        post(reqDate, planDate, qty, IntToStr(L));
        SetSlot(ReqDateList, L - 1, planDate);
        SetSlot(QtyList, L - 1, qty);
    }
}

// ============================================================================================ netting

void TMRPRun::NetRequirements() {
    MRP->close();
    MRP->SetSqlText("Select * from MRPTABLE order by ITEMID, REQDATE");
    MRP->open();
    ClearRecords();

    const TDateTime start = EncodeDate(1900, 1, 1);
    TDateTime previous = start;
    double available = 0, safety = 0, lot = 0;
    std::string lastItem;
    bool first = true;
    for (; !MRP->eof(); MRP->next()) {
        const std::string itemText = MRP->fieldbyname("itemid").AsString();
        const double item = MRP->fieldbyname("itemid").AsFloat();
        if (first || itemText != lastItem) {
            first = false;
            lastItem = itemText;
            previous = start;
            Trace("itemid - " + itemText);
            OpenForItem(*Work, StockSQL, itemText);
            available = Column(*Work, 0);
            Work->close();
            Trace("itemid - " + itemText);
            OpenForItem(*Work, StockParamSQL, FloatToStr(item));
            safety = Column(*Work, 0);
            lot = Column(*Work, 1);
            Work->close();
        }
        const TDateTime reqDate = MRP->fieldbyname("reqdate").AsDateTime();
        if (reqDate != previous) {
            Trace("itemid - " + itemText);
            Trace("s - " + DateParamText(previous));
            Trace("e - " + DateParamText(reqDate));
            OpenForItem(*SchRec, SchRecSQL, FloatToStr(item), &previous, &reqDate);
            available += Column(*SchRec, 0);
            SchRec->close();
            previous = reqDate;
        }
        records_.push_back(std::make_unique<TMRec>());
        MRec = records_.back().get();
        MRec->AvlQty = available;
        MRec->DemandQty = MRP->fieldbyname("demandqty").AsFloat();
        double net = MRec->DemandQty - available;
        if (net > 0) {
            available = 0;
        } else {
            available -= MRec->DemandQty;
            net = 0;
        }
        const double order = RoundToLot(net, lot);
        available += order - net;
        MRec->Recid = static_cast<int>(MRP->fieldbyname("mrptableid").AsFloat());
        MRec->ItemId = item;
        MRec->FinalQty = net;
        MRec->Safe = safety;
        MRec->LSize = lot;
        IList.push_back(MRec);
        BList.push_back(MRec);
    }
    MRP->close();
}

void TMRPRun::PropagateQuantities() {
    std::stable_sort(BList.begin(), BList.end(),
                     [](pMRec left, pMRec right) { return left->Recid < right->Recid; });
    QtyList.Clear();
    MRP->close();
    MRP->SetSqlText("Select * from MRPTABLE order by MRPTABLEID");
    MRP->open();
    for (size_t i = 0; !MRP->eof(); MRP->next(), ++i) {
        const int L = static_cast<int>(MRP->fieldbyname("mlevel").AsFloat());
        const int id = static_cast<int>(MRP->fieldbyname("mrptableid").AsFloat());
        const double item = MRP->fieldbyname("itemid").AsFloat();
        if (L <= 1) {
            Renet(id, MRP->fieldbyname("demandqty").AsFloat(), item);
            QtyList.Clear();
        } else {
            Renet(id, StrToFloat(QtyList[L - 2]) * MRP->fieldbyname("bomqty").AsFloat(), item);
        }
        SetSlot(QtyList, std::max(L - 1, 0), FloatToStr(BList.at(i)->FinalQty));
    }
    MRP->close();
}

void TMRPRun::Renet(int RowId, double DemandQty, double Item) {
    size_t k = 0;
    while (k < IList.size() && IList[k]->Recid != RowId) ++k;
    if (k == IList.size()) return;
    double available = IList[k]->AvlQty;
    double demand = DemandQty;
    while (k < IList.size() && IList[k]->ItemId == Item) {
        TMRec& r = *IList[k];
        r.AvlQty = available;
        const double net = std::max(demand + r.Safe - available, 0.0);
        r.FinalQty = RoundToLot(net, r.LSize);
        available = available + r.FinalQty - demand;
        r.DemandQty = demand;
        ++k;
        if (k < IList.size()) demand = IList[k]->DemandQty;
    }
}

void TMRPRun::WriteResults() {
    MRP->close();
    MRP->SetSqlText("Select * from MRPTABLE order by MRPTABLEID");
    MRP->open();
    // The updates run on the work dataset: the read above stays open while the rows are written.
    for (size_t i = 0; !MRP->eof(); MRP->next(), ++i) {
        const TMRec& r = *BList.at(i);
        Work->Edit("mrptable", "mrptableid=" + MRP->fieldbyname("mrptableid").AsString());
        Work->Submit("finalqty", FloatToStr(r.FinalQty), "c");
        Work->Submit("avlqty", FloatToStr(r.AvlQty), "c");
        Work->Submit("actualqty", FloatToStr(r.DemandQty), "c");
        Work->Post();
    }
    MRP->close();
}
