// The workflow service operations of the form service: a record's approval history (its comments), its
// approval bar, a save that runs the record's workflow, and the release of the record locks a form page
// holds. The history and the bar are read only by users the stored record lets in; other users' locks
// are released only by a user with full rights on the form.
#include "services/uKMVTStructObj.h"

#include <string>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/MaskSecrets.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uMDMap.h"
#include "transactions/uStoreData.h"
#include "transactions/uWorkFlowRuntime.h"

using namespace platform;

namespace {

const char* const kNoAccess = "User does not have access to this structure...";

}  // namespace

void TKMVTStructObj::TraceRequest(const std::string& xml) {
    Trace("");
    Trace("Received XMl " + MaskSecrets(xml));
    Trace("");
}

void TKMVTStructObj::SaveForWorkflowChange() {
    TStoreData& sd = *dbCall->StoreData;
    TWorkflowRuntime& wf = *dbCall->WorkFlow;
    sd.SetRecid(dbCall->LastSavedId);
    if (TMDMap* map = dbCall->MDMap.get()) {
        const std::string word = LowerCase(map->WorkFlow);
        if (word == "approve" || word == "reject") {
            map->SetInitOld = false;
        } else if (wf.Active) {
            map->WorkFlow.clear();
            map->SetInitOld = true;
        }
    }
    SaveTrans();
}

std::string TKMVTStructObj::ViewComments(const std::string& xml) {
    return RunFrame(Operation(TKMVTStructOp::ViewComments), xml, [&]() -> std::string {
        TXMLNode root = XMLDoc.DocumentElement();
        Trace("Loading Work Flow Notification");
        const std::string form = root.Attribute("transid");
        const std::string recordText = root.Attribute("recordid");
        BindWorkflowForm(form);
        if (StoredRecordLetter(form, StrToFloat(recordText)) == "n") throw Exception(kNoAccess);
        TWorkflowRuntime& wf = *dbCall->WorkFlow;
        wf.Schema = dbCall->StoreData->CompanyName();
        TXMLDocument history = wf.SendHistory(form, recordText);
        return Trim(history.DocumentElement().Xml());
    });
}

std::string TKMVTStructObj::GetWFButtons(const std::string& xml) {
    return RunFrame(
        Operation(TKMVTStructOp::GetWFButtons), xml,
        [&]() -> std::string {
            TXMLNode root = XMLDoc.DocumentElement();
            TraceRequest(xml);
            Trace("Creating DbCall");
            const std::string form = root.Attribute("transid");
            const std::string recordText = root.Attribute("recordid");
            const double recordId = StrToFloat(recordText);
            BindWorkflowForm(form);
            if (StoredRecordLetter(form, recordId) == "n") throw Exception(kNoAccess);
            dbCall->Parser->RegisterVar("recordid", 'n', recordText);
            if (!dbCall->EnableApprovalBar(recordId)) return std::string();
            KMVDataObj->jsonstr = "$";
            KMVDataObj->CreateWorkflowNode();
            return KMVDataObj->jsonstr;
        },
        [this](const std::string& message) { return WorkflowFailedAnswer(message, false); });
}

std::string TKMVTStructObj::StartWFAction(const std::string& xml) {
    return RunFrame(
        Operation(TKMVTStructOp::StartWFAction), xml,
        [&]() -> std::string {
            TXMLNode root = XMLDoc.DocumentElement();
            Trace("Creating DbCall");
            const std::string form = root.Attribute("transid");
            const std::string recordText = root.Attribute("recordid");
            const double recordId = StrToFloat(recordText);
            BindWorkflowForm(form);
            dbCall->Parser->RegisterVar("recordid", 'n', recordText);
            dbCall->CreateMapObjects();
            WireSaveHooks(*dbCall);
            dbCall->LoadData(recordId);
            SubmitAndValidate(recordText);
            TGeneralFunctions& g = *dbm->gf;
            dbm->StartTransaction(g.connectionname);
            dbCall->SaveData();
            if (!dbCall->ErrorStr.empty()) throw Exception(dbCall->ErrorStr);
            dbm->Commit(g.connectionname);
            Trace("Transaction commited");
            // The workflow changed the record after the save: it is saved once more, on its own.
            if (dbCall->CallWorkFlowApproval && dbCall->WorkFlow->ToBeSaved) SaveForWorkflowChange();
            GenerateSessionAppKey = false;
            return "done";
        },
        [this](const std::string& message) {
            GenerateSessionAppKey = false;
            return WorkflowFailedAnswer(message, false);
        });
}

std::string TKMVTStructObj::UnlockTstructsRecord(const std::string& xml) {
    return RunFrame(Operation(TKMVTStructOp::UnlockTstructsRecord), xml, [&]() -> std::string {
        TXMLNode root = XMLDoc.DocumentElement();
        TraceRequest(xml);
        const std::string form = root.Attribute("transid");
        const std::string recordText = root.Attribute("recordid");
        const std::string unlockby = root.Attribute("unlockby");
        GenerateSessionAppKey = false;
        if (unlockby.empty()) {
            QoProvider->DeleteTransControl(recordText, form, "");
            return "done";
        }
        // Other users' locks go only for a user with full rights on the record (the default role, or the
        // letter "d"); anyone else releases the locks of his own sessions.
        std::string letter = "n";
        try {
            letter = StoredRecordLetter(form, StrToFloat(recordText));
        } catch (const Exception& e) {
            Trace(std::string("No rights to release other users' locks: ") + e.what());
        }
        if (letter.empty() || letter == "d")
            QoProvider->DeleteTransControl(recordText, form, unlockby);
        else
            QoProvider->DeleteUserTransControl(recordText, form);
        return "done";
    });
}
