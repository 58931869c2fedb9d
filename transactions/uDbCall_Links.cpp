// The transaction controller's linked-transaction postings: the posting object, its events and the
// master-data maps of its targets.
#include "platform/Strings.h"
#include "transactions/uDbCall.h"

using namespace platform;

void TDbCall::CreateLinkObject() {
    ProvideLink = std::make_unique<TProvideLink>(Struct.get());
    TProvideLink& pl = *ProvideLink;
    pl.ParentStoreData = StoreData.get();
    pl.BeforeEventProc = [this](TValidate* v) { DoBeforeLinkEvent(v); };
    pl.AfterEventProc = [this] { DoAfterLinkEvent(); };
    pl.ProcessDataExch = [this](TStructDef* d, TStoreData* sd, TSorvoEVAL* p) { ProcessDataExch(d, sd, p); };
    pl.ProcessFormNotifications = [this](const std::string& mode, TStructDef* d, TStoreData* sd,
                                         TSorvoEVAL* p,
                                         double id) { ProcessFormNotifications(mode, d, sd, p, id); };
    pl.ShowSubForm = "," + LowerCase(Parser->GetVarValue("showsubform")) + ",";
    if (!WorkFlow || !WorkFlow->Active) pl.WorkFlow = "approve";

    // One map object holds the maps of the form and of every distinct target form.
    for (size_t i = 0; i < pl.StoreDataList.size(); ++i) {
        TStoreDataRec& r = *pl.StoreDataList[i];
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j) seen = pl.StoreDataList[j]->TargetTransId == r.TargetTransId;
        if (!seen) MDMap->LoadDef(r.Struct.get());
        r.StoreData->MDMap = MDMap.get();
    }
}

void TDbCall::DoBeforeLinkEvent(TValidate* RecValidate) {
    Validate = RecValidate;
}

void TDbCall::DoAfterLinkEvent() {
    Validate = MainValidate.get();
}
