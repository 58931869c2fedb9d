// The workflow action operation of the form service: one approval action (approve, reject, return,
// review) on a saved record, taken by the session's user or, from the action link of an approval mail,
// by the mail's recipient once the signed link is verified. The levels the client sends must be the ones
// the workflow run time holds pending for the acting user; the action, the save it asks for and the form's
// maps share one database transaction, and the workflow mail goes out after the commit.
#include "services/uKMVTStructObj.h"

#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "services/ActionLinkRequest.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"
#include "transactions/uWorkFlowRuntime.h"

using namespace platform;

namespace {

const char* const kLevelRefused = "Workflow action not allowed at this level";
const char* const kLinkRefused = "The action link was not issued for this action on this record.";

}  // namespace

std::string TKMVTStructObj::WorkflowFailedAnswer(const std::string& message, bool asXml) {
    std::string answer = ErrorResult(message, asXml);
    Trace(message);
    if (!dbm || !dbm->Connection) return answer;
    try {
        if (dbm->InTransaction()) dbm->RollBack(dbm->gf->connectionname);
        const std::string user = dbm->GetZantroMsg(message);
        if (!user.empty()) {
            answer = ErrorResult(user, asXml);
            Trace("Error : " + user);
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error : ") + e.what());
    }
    return answer;
}

void TKMVTStructObj::BindWorkflowForm(const std::string& form) {
    KMVDataObj->CreateAndSetDbCall(form, "", nullptr);
    dbCall = KMVDataObj->DbCall.get();
    KMVDataObj->CreateActionObj(form, "tstructs");
    dbCall->act = KMVDataObj->act.get();
}

std::string TKMVTStructObj::StoredRecordLetter(const std::string& form, double recordId) {
    TKMVDataObj check;
    BindCheck(check, form, recordId);
    return check.CheckForAccess(form);
}

void TKMVTStructObj::ActForLinkRecipient(const TXMLNode& root, const std::string& form, double recordId,
                                         const std::string& actname) {
    TGeneralFunctions& g = *dbm->gf;
    const TActionLinkRequest link = ReadActionLinkRequest(root);
    std::vector<std::string> items;
    std::string why;
    {
        TWorkflowRuntime verifier(QoProvider);
        if (!verifier.VerifyActionLink(link.enc, items, why)) {
            Trace("Action link refused: " + why);
            throw Exception(why.empty() ? std::string(kLinkRefused) : why);
        }
    }
    if (!LinkNamesRequest(items, g.connectionname, form, recordId, actname, link.recipient)) {
        Trace("Action link refused: it names " + items[1] + " " + items[2] + " " + items[6] + " for " +
              items[8]);
        throw Exception(kLinkRefused);
    }
    g.username = link.recipient;
    g.userroles.clear();
    g.usergroup.clear();
    // The call's logs are filed under an id of its own, which no other link call draws.
    g.SessionId = "wflink" + NewSessionId();
    KMVCommonObj->GetUserRoleResponsibility(link.recipient);
}

void TKMVTStructObj::CheckActionLevel(const std::string& form, double recordId, int lno, int elno,
                                      bool dlgusr) {
    // The record's approval bar for the acting user, as a load shows it: the pending level, the level
    // enabled for the user and whether he acts for a delegator.
    TKMVDataObj check;
    BindCheck(check, form, recordId);
    const TXMLNode bar = check.DbCall->ApprovalNode;
    if (!bar || bar.Attribute("lno") != IntToStr(lno) || bar.Attribute("elno") != IntToStr(elno) ||
        (bar.Attribute("dlgusr") == "true") != dlgusr) {
        Trace(std::string(kLevelRefused) + ": " + (bar ? bar.Xml() : std::string("no approval bar")));
        throw Exception(kLevelRefused);
    }
}

std::string TKMVTStructObj::WorkFlowAction(const std::string& xml) {
    return RunFrame(
        Operation(TKMVTStructOp::WorkFlowAction), xml,
        [&]() -> std::string {
            TXMLNode root = XMLDoc.DocumentElement();
            TraceRequest(xml);
            TGeneralFunctions& g = *dbm->gf;
            const std::string form = root.Attribute("transid");
            const std::string recordText = root.Attribute("recordid");
            const std::string actname = root.Attribute("actname");
            const std::string comments = root.Attribute("comments");
            const double recordId = StrToFloat(recordText);
            const int lno = StrToInt(root.Attribute("lno"));
            const int elno = StrToInt(root.Attribute("elno"));
            const bool dlgusr = root.Attribute("dlgusr") == "true";
            if (ReadActionLinkRequest(root).fromLink) ActForLinkRecipient(root, form, recordId, actname);

            Trace("Creating DbCall");
            BindWorkflowForm(form);
            dbCall->Parser->RegisterVar("recordid", 'n', recordText);
            const std::string primary = dbCall->Struct->PrimaryTable;
            dbCall->CreateMapObjects();
            WireSaveHooks(*dbCall);
            // Levels come from the run time: the client's must be the acting user's pending ones.
            CheckActionLevel(form, recordId, lno, elno, dlgusr);

            TWorkflowRuntime& wf = *dbCall->WorkFlow;
            TSorvoEVAL& parser = *dbCall->Parser;
            // While the workflow acts, a save a formula asks for only marks the workflow's ToBeSaved.
            const auto act = [&](bool delegate) {
                Restore<std::function<std::string()>> deferSave(parser.OnSaveTrans,
                                                                [&wf] { return wf.SaveTrans(); });
                wf.SetAction(actname, primary, form, recordText, comments, lno, elno, delegate);
                if (!wf.ErrString.empty()) throw Exception(wf.ErrString);
                Trace("Workflow status : " + wf.AppStatus);
            };
            if (root.Attribute("changed") == "true") {
                dbCall->LoadData(recordId);
                SubmitAndValidate(recordText);
                dbm->StartTransaction(g.connectionname);
                act(dlgusr);
                SaveForWorkFlowAction();
                dbm->Commit(g.connectionname);
            } else {
                dbCall->StoreData->LoadTrans(recordId);
                TValidate& v = *dbCall->Validate;
                v.Validation = false;
                v.Loading = true;
                v.FillAndValidate(false);
                dbm->StartTransaction(g.connectionname);
                act(false);
                v.AutoAddToList = true;
                v.FromMap = true;
                v.Validation = true;
                v.Loading = false;
            }
            if (wf.ToBeSaved) {
                dbCall->CallFromSaveDataInWFAction = true;
                ScopeExit done([this] { dbCall->CallFromSaveDataInWFAction = false; });
                SaveTrans();
            } else {
                dbCall->ClearFields = false;
                dbCall->WorkFlowProcessed = true;
                ScopeExit done([this] {
                    dbCall->ClearFields = true;
                    dbCall->WorkFlowProcessed = false;
                });
                dbCall->MapData();
            }
            if (!dbCall->ErrorStr.empty()) throw Exception(dbCall->ErrorStr);
            if (dbm->InTransaction()) dbm->Commit(g.connectionname);
            if (wf.chkmailcont) SendWorkflowMail(root.Attribute("qopapp"));
            GenerateSessionAppKey = false;
            return "done";
        },
        [this](const std::string& message) { return WorkflowFailedAnswer(message, true); });
}
