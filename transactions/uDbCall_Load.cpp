// The transaction controller's operations on a stored transaction: load with the record lock, delete and
// cancel with their reversals, and the posting of records read from an XML document.
#include "transactions/uDbCall.h"

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

void TDbCall::LoadRecord(double RecordId) {
    // Nothing left pending in the maps from the record held before carries over to this one.
    if (MDMap) MDMap->ClearDataList();
    StoreData->LoadTrans(RecordId);
    Parser->RegisterVar("ChildDoc", 'c', StoreData->ChildDoc);
    Parser->RegisterVar("recordid", 'n', RecordIdText(RecordId));
}

// The common start of a load: the trace lines (the record id as `shownId`), the auto numbers cleared and
// the record lock, taken unless a portal user loads.
void TDbCall::StartLoad(double ModifyRecordId, const std::string& shownId) {
    TGeneralFunctions& g = G();
    TStoreData& sd = *StoreData;
    Trace("Transid:" + fTransid);
    Trace("recordid:" + shownId);
    Trace("primarytable:" + Struct->PrimaryTable);
    g.ClearAutoGenData(true);
    if (LowerCase(g.username.substr(0, 6)) != "portal") {
        RecordLocked = qoprovider->CheckExistanceInTransControl(RecordIdText(ModifyRecordId), sd.TransType());
        if (!RecordLocked) qoprovider->InsertIntoTransControl(sd.TransType(), ModifyRecordId);
    }
}

void TDbCall::LoadData(double ModifyRecordId) {
    const std::string id = RecordIdText(ModifyRecordId);
    StartLoad(ModifyRecordId, id);
    LoadRecord(ModifyRecordId);
    FinishLoad(id, dataval);
}

// The common end of a load: the map objects, the load events and checks, the approval bar, the row markers
// and the paths.
void TDbCall::FinishLoad(const std::string& id, bool dataval) {
    // The maps exist from the load on, so that a stored row removed before the save is reversed.
    CreateMapObjects();
    Validate->FillOnLoadFlds.Clear();
    RunEventActions("After DBLoad", "");
    if (dataval) DataValidate("l", false);
    const bool bar = WorkFlow->EnableToolbar(fTransid, id, Struct->PrimaryTable);
    Trace("Assigning approval bar");
    if (bar) BuildApprovalBar(true);
    SetRowMarkers();
    QopImgPath = Parser->GetVarValue("QopImagePath");
    QopAttPath = Parser->GetVarValue("QopAttachmentPath");
    StoreData->QopImagePath = QopImgPath;
    Trace("newmaxrow count=" + IntToStr(NewMaxRows.Count()));
}

void TDbCall::ValidateForRemoval(bool Loading) {
    TValidate& v = *Validate;
    v.Validation = false;
    v.Loading = Loading;
    v.DeleteTrans = true;
    v.FillAndValidate(false);
    v.Validation = true;
    const std::string refusal = StoreData->CanDeleteTrans();
    if (!refusal.empty()) throw EDatabaseError(refusal);
    const std::string status = LowerCase(WorkFlow->AppStatus);
    if (status == "approved") MDMap->WorkFlow = ProvideLink->WorkFlow = "approve";
    if (status == "rejected") MDMap->WorkFlow = ProvideLink->WorkFlow = "reject";
}

void TDbCall::CheckStatusVariable(const std::string& name) {
    const std::string status = Parser->GetVarValue(name);
    if (!status.empty() && status[0] != '_' && LowerCase(status) != "t") throw EDatabaseError(status);
}

void TDbCall::DeleteData(double ModifyRecordId) {
    CreateMapObjects();
    TStoreData& sd = *StoreData;
    const std::string id = RecordIdText(ModifyRecordId);
    if (!Struct->tree.empty() && TreeObj) {
        if (TreeObj->isChildExists(0, ModifyRecordId))
            throw Exception("Unable to delete Node. Children Exists");
        TreeObj->TreeDel(0, 0, ModifyRecordId);
    }
    if (qoprovider->CheckExistanceInTransControl(id, sd.TransType()))
        throw Exception("This transaction cannot be deleted,it is already opened by user - " +
                        G().RecordLockedBy);
    LoadRecord(ModifyRecordId);
    ValidateForRemoval(true);
    CountRemovalTransCheck("DeleteData");
    sd.DeleteTrans(ModifyRecordId);
    RemoveLinks(ModifyRecordId, false, "");
    MDMap->DoUpdate();
    WorkFlow->DeleteWFData(sd.TransType(), ModifyRecordId);
    DoEvalExprSet("", "afterdelete");
    CheckStatusVariable("afterdeletestatus");
    if (sd.Deleted) qoprovider->DeleteTransControl(id, sd.TransType(), "");
    ExecuteEventAction("After delete transaction", "");
    SaveHistory(true, false, nullptr);
    SaveHistoryTable(true);
    if (!G().WebAppConXML.IsEmpty()) DeleteDataFromAppDB(Struct->Transid, ModifyRecordId, "");
    ProcessFormNotifications("d", nullptr, nullptr, nullptr, 0);
    CheckRemovalTransCheck("Database connection lost. Please delete the transaction again.");
    Trace("Completed Deletion");
}

void TDbCall::CancelTransaction(double ModifyRecordId, const std::string& Rem) {
    CreateMapObjects();
    TStoreData& sd = *StoreData;
    const std::string refresh = Parser->GetVarValue("Qop_RefreshExpsOnLoad");
    LoadRecord(ModifyRecordId);  // an already cancelled record is left as it is
    if (sd.Cancelled) return;
    ValidateForRemoval(refresh == "false");
    CountRemovalTransCheck("CancelTransaction");
    sd.CancelTrans(Rem);
    RemoveLinks(ModifyRecordId, true, Rem);
    MDMap->DoUpdate();
    WorkFlow->UpdateCancelInQoTasks(sd.TransType(), ModifyRecordId);
    DoEvalExprSet("", "aftercancel");
    CheckStatusVariable("aftercancelstatus");
    ProcessFormNotifications("c", nullptr, nullptr, nullptr, 0);
    CheckRemovalTransCheck("Database connection lost. Please cancel the transaction again.");
}

std::string TDbCall::PostXML(const std::string& filename, const std::string& wtransid) {
    const std::string source = Trim(filename);
    TXMLDocument doc;
    if (StartsStr("<", source)) {
        doc.LoadFromXML(source);
    } else if (!FileExists(NativePath(source))) {
        Trace("XML Source file not found.....");
        TGeneralFunctions& g = G();
        if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uDbcall\\PostXML - XML Source file not found.....");
        return "";
    } else {
        doc.LoadFromFile(NativePath(source));
    }
    Trace("Submitting data to dbcall");
    std::string lastError;
    TDBManager& dbm = *Dbm;
    const std::string conn = G().connectionname;
    for (const TXMLNode& record : doc.DocumentElement().ChildElements()) {
        fnames.Clear();
        Settransid(wtransid);
        const std::vector<TXMLNode> fields = record.ChildElements();
        if (fields.empty()) continue;
        const std::string primaries = Concat(",", LowerCase(Struct->PrimaryFields), ",");
        for (const TXMLNode& f : fields) {
            const std::string name = LowerCase(f.NodeName());
            const std::string value = f.Text();
            if (ContainsStr(primaries, "," + name + ",")) {
                const double id = GetRecordId(name, value);
                if (id > 0) LoadData(id);
            }
            SubmitValue(name, value, "", 0, 0, 0);
        }
        Trace("Starting database transaction for validating & saving");
        try {
            dbm.StartTransaction(conn);
            ValidateAndSave();
            if (!ErrorStr.empty()) {
                dbm.RollBack(conn);
                Trace("Error " + ErrorStr);
                lastError = ErrorStr;
            } else {
                dbm.Commit(conn);
                Trace("Transaction commited");
            }
        } catch (const Exception& e) {
            TGeneralFunctions& g = G();
            if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uDbcall\\PostXML - " + e.what());
            lastError = e.what();
            if (dbm.InTransaction()) dbm.RollBack(conn);
            Clear();
        }
    }
    return lastError.empty() ? "Transactions commited" : lastError;
}
