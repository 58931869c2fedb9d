// The transaction controller's linked-transaction postings: the posting object, its events and the
// master-data maps of its targets.
#include "transactions/uDbCall.h"

#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

void TDbCall::CreateLinkObject() {
    ProvideLink = std::make_unique<TProvideLink>(Struct.get());
    TProvideLink& pl = *ProvideLink;
    pl.ParentStoreData = StoreData.get();
    pl.SqlPost = [this](const std::string& sql, const std::string& target, const std::string& group,
                        const std::string& primary,
                        const std::string& name) { return SQLPost(sql, target, group, primary, name); };
    pl.BeforeEventProc = [this](TValidate* validate) { DoBeforeLinkEvent(validate); };
    pl.AfterEventProc = [this] { DoAfterLinkEvent(); };
    pl.ProcessDataExch = [this](TStructDef* def, TStoreData* sd, TSorvoEVAL* parser) {
        ProcessDataExch(def, sd, parser);
    };
    pl.ProcessFormNotifications = [this](const std::string& mode, TStructDef* def, TStoreData* sd,
                                         TSorvoEVAL* parser,
                                         double id) { ProcessFormNotifications(mode, def, sd, parser, id); };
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

bool TDbCall::HasLinks() const {
    return ProvideLink && !ProvideLink->StoreDataList.empty();
}

void TDbCall::StartLinkTransCheck(const std::string& where) {
    TGeneralFunctions& g = G();
    if (!HasLinks() || g.TransCheckCount != 0) return;
    g.TransCheckCount = 1;
    Trace("TransCheckCount inc in dbcall " + where);
}

void TDbCall::CheckSaveTransCheck() {
    TGeneralFunctions& g = G();
    if (!HasLinks() || g.TransCheckCount <= 0) return;
    const bool held = qoprovider->ValidateTransCheck();
    Trace("uDBCall\\SaveData\\ checking ValidateTransCheck.");
    if (!held) {
        Trace("uDBCall\\SaveData\\ ValidateTransCheck - False .");
        Trace("uDBCall\\SaveData\\ Database connection lost. Please resave the transaction.");
        g.Db_Conn_Lost = true;
        throw Exception("Error in posting data. Please resave the transaction.");
    }
    if (g.TransCheckCount == 1) g.TransCheckCount = 0;
}

void TDbCall::CountRemovalTransCheck(const std::string& where) {
    if (!HasLinks()) return;
    G().TransCheckCount += 1;
    Trace("TransCheckCount inc in dbcall " + where);
}

void TDbCall::CheckRemovalTransCheck(const std::string& message) {
    if (HasLinks() && !qoprovider->ValidateTransCheck()) throw EDatabaseError(message);
}

void TDbCall::RemoveLinks(double RecordId, bool Cancel, const std::string& Remarks) {
    TProvideLink& pl = *ProvideLink;
    pl.CancelTrans = Cancel;
    if (Cancel) pl.CancelRemarks = Remarks;
    const bool done = pl.DeleteLinkTrans(RecordId);
    if (Cancel && !done) throw EDatabaseError("Could not delete link document(s)");
    pl.CancelTrans = false;
}
