// The record store's hooks into the process engine: one engine object per store, created on first use,
// the process-hold switch and one wrapper per engine call.
#include "transactions/uStoreData.h"

#include "platform/Strings.h"
#include "transactions/uQoPEG.h"

using namespace platform;

namespace {

// Prepares the engine object; a failure is traced and leaves the object as it was.
bool InitPEG(TStoreData& sd, const std::function<void(const std::string&)>& trace) {
    try {
        trace("Storedata/ InitPEG starts...");
        if (!sd.QoPEG) {
            auto peg = std::make_unique<TQoPEG>(sd.structdef);
            peg->Parser = sd.Parser;
            peg->GetFieldValue = [&sd](const std::string& field, int row) {
                return sd.GetFieldValue(field, row);
            };
            peg->SDEvaluateExpr = sd.SDEvaluateExpr;
            peg->SDRegVarToParser = sd.SDRegVarToParser;
            peg->Object_KMVDataObj = sd.Object_KMVDataObj;
            sd.QoPEG = std::move(peg);
            trace("RegisterFieldList starts...");
            if (sd.SDRegVarToParser)
                for (const auto& r : sd.FieldList)
                    if (r->RowNo <= 1) sd.SDRegVarToParser(r->DataType + r->FieldName, r->DataType, r->Value);
        }
        sd.QoPEG->TransType = sd.TransType();
        sd.QoPEG->LastSavedRecordId = sd.LastSavedRecordId;
        trace("Storedata/ InitPEG ends.");
    } catch (const std::exception& e) {
        trace(std::string("Storedata/ Error in InitPEG ") + e.what());
    }
    return sd.QoPEG != nullptr;
}

}  // namespace

bool TStoreData::ProcessAttached() const {
    return structdef->isPegAttached;
}

bool TStoreData::IsProcessHold() {
    std::string v;
    if (bCallFromStoreTrans || !SDEvaluateExpr) {
        v = Trim(GetFieldValue("Qop_ProcessHold", 1));
    } else {
        v = Trim(SDEvaluateExpr("Qop_ProcessHold"));
        if (v == "Qop_ProcessHold") v.clear();
    }
    if (v == "1") return true;
    if (v == "2") return false;
    return bDoNotInitPEG;
}

#define QO_PEG_OR(routine, fallback)                                         \
    if (!InitPEG(*this, [this](const std::string& line) { Trace(line); })) { \
        Trace("Storedata/" routine "/ QoPEG is not assigned.");              \
        return fallback;                                                     \
    }

void TStoreData::CheckQoProcessDef() {
    if (bDoNotInitPEG || bDoNotInitPEGorAmendment) return;
    QO_PEG_OR("CheckQoProcessDef", )
    QoPEG->CheckQoProcessDef();
}

bool TStoreData::IsPegTaskInitiated() {
    if (IsProcessHold()) return false;
    QO_PEG_OR("IsPegTaskInitiated", false)
    QoPEG->IsPegEdit = IsPegEdit;
    return QoPEG->IsPegTaskInitiated();
}

void TStoreData::CallPEGApproveUsingTaskId(const std::string& TaskId) {
    bDoNotInitPEG = false;
    const bool hold = IsProcessHold();
    bDoNotInitPEG = true;
    if (hold) return;
    QO_PEG_OR("CallPEGApproveUsingTaskId", )
    QoPEG->bIsPEGApprovalOnSave = DoPEGApprovalOnSave;
    QoPEG->CallPEGApproveUsingTaskId(TaskId);
}

bool TStoreData::CanCancelTransaction() {
    if (IsProcessHold()) return true;
    QO_PEG_OR("CanCancelTransaction", true)
    return !QoPEG->IsPegActiveTaskExists("");
}

void TStoreData::SaveAmend() {
    QO_PEG_OR("SaveAmend", )
    QoPEG->StoreDataObject = this;
    QoPEG->ParserObject = ParserObject;
    QoPEG->delrowsnode = delrowsnode;
    QoPEG->SaveAmend();
}

void TStoreData::FetchAmendForLoadData() {
    Trace("Storedata/Executing FetchAmendForLoadData...");
    QO_PEG_OR("FetchAmendForLoadData", )
    QoPEG->StoreDataObject = this;
    QoPEG->ParserObject = ParserObject;
    QoPEG->SDEvaluateExpr = SDEvaluateExpr;
    QoPEG->SDRegVarToParser = SDRegVarToParser;
    QoPEG->FetchAmendForLoadData();
}

bool TStoreData::HasPegActiveTasks() {
    QO_PEG_OR("HasPegActiveTasks", false)
    return QoPEG->HasPegActiveTasks();
}

#undef QO_PEG_OR
