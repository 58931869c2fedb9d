// Deleting and cancelling the loaded transaction, and the tree-link upkeep of the save and the delete.
#include "transactions/uStoreData.h"

#include <unordered_set>

#include "data/uDBManager.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

std::string TStoreData::CanDeleteTrans() {
    if (DeleteControl.empty()) return {};
    const PFieldRec r = GetFieldRec(DeleteControl, 1);
    if (!r) return "Invalid value in delete control field";
    return LowerCase(r->Value) == "t" ? std::string() : r->Value;
}

namespace {

// The export guard of delete and cancel.
void CheckExported(TStoreData& sd) {
    if (const PFieldRec p = sd.GetFieldRec("qop_parentcontrol", 1)) sd.ParentControl = StrToIntDef(Trim(p->Value), 0);
    if (sd.PrimaryTableId > 0 && sd.ParentControl == 2 && !sd.ChildTrans)
        throw EDatabaseError("Transaction has been exported. Cannot Delete/Cancel.");
}

}  // namespace

void TStoreData::DeleteTrans(double RecordId) {
    (void)RecordId;
    NewTrans = false;
    Trace(">>Deleting transaction " + fTransType + " Record " + RecordIdText(PrimaryTableId));
    if (DataValidate) {
        if (Approval > ApprovalNo) throw EDatabaseError("EntryDoc has been approved by higher authority. Cannot delete");
        if (!DeleteControl.empty()) {
            Trace("Validating Delete Control " + DeleteControl);
            const PFieldRec r = GetFieldRec(DeleteControl, 1);
            if (!r) throw EDatabaseError("Invalid control field");
            const std::string v = LowerCase(r->Value);
            if (v == "f") throw EDatabaseError("Deleting this document is not allowed.");
            if (v != "t") throw EDatabaseError(r->Value);
        }
        CheckExported(*this);
    }
    std::string previous;
    std::unordered_set<std::string> deleted;
    const auto& flds = structdef->flds;
    for (auto it = flds.rbegin(); it != flds.rend(); ++it) {
        const std::string& t = (*it)->Tablename;
        if (t.empty()) continue;
        const std::string full = CompanyName() + t;
        if (full == previous) continue;
        previous = full;
        if (!deleted.insert(LowerCase(full)).second) continue;
        work->DeleteRecord(full, fPrimaryTableName + "id=" + RecordIdText(PrimaryTableId));
    }
    DeleteImages();
    if (!structdef->treetables.empty()) UpdateTreeTables("del");
    if (MDMap && !Cancelled) {
        MDMap->GetFieldData = [this](const std::string& field, int row, pFieldData data) {
            GetFieldData(field, row, data);
        };
        MDMap->GetRowCount = [this](int frame) { return GetRowCount(frame); };
        MDMap->NewTrans = false;
        MDMap->Submit(fTransType, true);
    }
    Deleted = true;
    if (HasSendToSite) SendToSites(TSend::DelTran);
}

void TStoreData::CancelTrans(const std::string& Rem) {
    if (ProcessAttached() && !CanCancelTransaction()) {
        Trace(">>This transaction is attached to PEG and has active tasks. To cancel the transaction, the initiator "
              "must withdraw the process.");
        throw EDatabaseError(
            "Cancelling this transaction is not allowed.This transaction is attached to PEG and has active tasks. To "
            "cancel the transaction, the initiator must withdraw the process.");
    }
    Trace(">>Writing to database tables " + fTransType + " record " + RecordIdText(PrimaryTableId));
    NewTrans = false;
    if (DataValidate) {
        if (!DeleteControl.empty()) {
            const PFieldRec r = GetFieldRec(DeleteControl, 1);
            if (!r) throw EDatabaseError("Invalid control field");
            if (LowerCase(r->Value) != "t") throw EDatabaseError("Cancelling this document is not allowed.");
        }
        CheckExported(*this);
    }
    std::unique_ptr<TXDS> probe = MakeDataset();
    std::string previous, lastError;
    std::unordered_set<std::string> marked;
    const auto& flds = structdef->flds;
    for (auto it = flds.rbegin(); it != flds.rend(); ++it) {
        const std::string t = (*it)->Tablename;
        if (t.empty() || t == previous) continue;
        previous = t;
        if (marked.count(LowerCase(t))) continue;
        try {
            probe->SetSqlText("select cancel,cancelremarks,username,modifiedon from " + CompanyName() + t + " where " +
                              t + "id" + "=0");
            probe->open();
            Trace("Cancelling in " + t);
            work->Edit(CompanyName() + t, t + "id=" + RecordIdText(PrimaryTableId));
            work->Submit("cancel", "T", "c");
            work->Submit("cancelremarks", Rem, "c");
            const int u = GetFieldIndex("UserName", 1);
            const std::string user = u >= 0 ? FieldList[static_cast<size_t>(u)]->Value : UserName;
            work->Submit("username", user, "c");
            SUserName = user;
            const int m = GetFieldIndex("ModifiedOn", 1);
            std::string when = m >= 0 ? FieldList[static_cast<size_t>(m)]->Value : DateTimeToStr(DBM().GetServerDateTime());
            if (!ModifiedOn.empty())
                when = timezone_diff == 0 ? ModifiedOn
                                          : DateTimeToStr(StrToDate(ModifiedOn, G().ShortDateFormat) + timezone_diff);
            work->Submit("modifiedon", when, "d");
            SModifiedOn = when;
            work->Post();
            marked.insert(LowerCase(t));
        } catch (const std::exception& e) {
            work->ClearEdit();
            LogError("\\uStoreData\\CancelTrans - ", e.what());
            lastError = e.what();
        }
        probe->close();
    }
    if (fTrackChanges) SaveCancelHistory(true, Rem);
    probe.reset();
    if (marked.empty()) throw EDatabaseError("Error in cancellation. \r" + lastError);
    if (MDMap) {
        MDMap->GetFieldData = [this](const std::string& field, int row, pFieldData data) {
            GetFieldData(field, row, data);
        };
        MDMap->GetRowCount = [this](int frame) { return GetRowCount(frame); };
        MDMap->NewTrans = false;
        MDMap->Submit(fTransType, true);
    }
    if (HasSendToSite) SendToSites(TSend::CancelTran);
    CancelledTrans = true;
    CancelRemarks = Rem;
}

void TStoreData::UpdateTreeTables(const std::string& Action) {
    TGeneralFunctions& g = G();
    for (int n = 1;; ++n) {
        const std::string table = g.GetNthString(structdef->treetables, n, ',');
        const std::string parent = g.GetNthString(structdef->treeparents, n, ',');
        if (table.empty() || parent.empty()) break;
        const PFieldRec r = GetFieldRec(parent, 1);
        if (!r) continue;
        if (!IsValidIdent(table, true)) {
            LogError("\\uStoreData\\UpdateTreeTables - ", "'" + table + "' is not a valid table name");
            continue;
        }
        // A record is not its own parent: linking it so would copy its links once more.
        if (Action != "add")
            DeleteTreeLinks(table, PrimaryTableId);
        else if (r->RecordId != LastSavedRecordId)
            AddTreeLinks(table, LastSavedRecordId, r->RecordId);
    }
}

void TStoreData::AddTreeLinks(const std::string& Table, double ChildId, double ParentId) {
    if (!tlink) tlink = MakeDataset();
    if (!tparents) tparents = MakeDataset();
    tparents->close();
    tparents->SetSqlText("select * from " + Table + " where child=:id");
    tparents->parambyname("id").SetAsFloat(ParentId);
    tparents->open();
    for (; !tparents->eof(); tparents->next()) {
        tlink->Append(Table);
        tlink->Submit("parent", RecordIdText(StrToFloatDef(tparents->fieldbyname("parent").AsString(), 0)), "n");
        tlink->Submit("child", RecordIdText(ChildId), "n");
        tlink->Post();
    }
    tparents->close();
    tlink->close();
}

void TStoreData::DeleteTreeLinks(const std::string& Table, double ChildId) {
    if (!tlink) tlink = MakeDataset();
    tlink->DeleteRecord(Table, "child=" + RecordIdText(ChildId));
    tlink->close();
}
