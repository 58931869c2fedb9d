// The delete and cancel operation of the form service: one stored record of a form removed or cancelled
// for a web client, in one database transaction that a failure rolls back; and the deletion of a list of
// records, each in a transaction of its own, each record's access letter read from the record. Whether the
// user may is read from the stored record (its access letter) and from the approval workflow's run time for
// that record; a request can only narrow the workflow's permission ("allowcancel" "false").
#include "services/uKMVTStructObj.h"

#include <optional>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/MaskSecrets.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uWorkFlowRuntime.h"

using namespace platform;

std::string TKMVTStructObj::RemovalFailedAnswer(const std::string& operation, const std::string& message,
                                                bool mapConstraint) {
    std::string answer = ErrorResult(message, false);
    Trace("Error : " + message);
    if (!dbm || !dbm->Connection) return answer;
    TGeneralFunctions& g = *dbm->gf;
    try {
        if (dbm->InTransaction()) dbm->RollBack(g.connectionname);
        g.execActName = operation;
        if (dbCall)
            dbm->update_errorlog(dbCall->transid(), dbCall->ErrorStr.empty() ? message : dbCall->ErrorStr);
        const std::string user = mapConstraint ? dbm->GetZantroMsg(message) : std::string();
        if (!user.empty() && user != message) {
            answer = ErrorResult(user, false);
            Trace("Error : " + user);
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error : ") + e.what());
    }
    g.execActName.clear();
    return answer;
}

std::string TKMVTStructObj::RemovalLetter(const std::string& form, const TXMLDocument* access,
                                          double recordId, bool cancel, bool requestAllows) {
    TKMVDataObj check;
    BindCheck(check, form, recordId);
    const TWorkflowRuntime& wf = *check.DbCall->WorkFlow;
    // A record under the form's workflow is removed only where the workflow allows it.
    const bool inWorkflow = wf.Active && recordId > 0 && !wf.Wwkid.empty();
    if (wf.Active && (!requestAllows || (inWorkflow && !wf.AllowCancel)))
        throw Exception(cancel ? "This transaction cannot be cancelled."
                               : "This transaction cannot be deleted.");
    if (recordId <= 0) return std::string();
    return check.AccessLetter(access);
}

std::string TKMVTStructObj::DeleteData(const std::string& S) {
    return RunFrame(
        Operation(TKMVTStructOp::DeleteData), S,
        [&]() -> std::string {
            TXMLNode root = XMLDoc.DocumentElement();
            Trace("-------------------------------");
            Trace("Received XML : " + MaskSecrets(S));
            TGeneralFunctions& g = *dbm->gf;
            const std::string form = root.Attribute("transid");
            KMVDataObj->CreateAndSetDbCall(form, "", nullptr);
            dbCall = KMVDataObj->DbCall.get();
            // The roles' access document is read once; its letter is taken again on the stored record.
            const std::optional<TXMLDocument> access = KMVDataObj->ReadAccess(form);
            tcstr = KMVDataObj->AccessLetter(access ? &*access : nullptr);
            KMVDataObj->CreateActionObj(form, "tstructs");
            dbCall->act = KMVDataObj->act.get();
            // Mail functions of the form's delete and cancel expressions send through the action engine.
            if (dbCall->Parser)
                dbCall->Parser->OnSendMail = [this](TXMLNode& mail) { return ParserSendMail(mail); };
            KMVDataObj->SubmitClientValuesToSD();
            const std::string recordText = root.Attribute("recordid");
            KMVCommonObj->structrecord = recordText;
            if (recordText.empty()) throw Exception("recordid attribute not specified");
            std::string allow = Trim(root.Attribute("allowcancel"));
            if (allow.empty()) allow = "true";
            const double recordId = g.strtofloatz(recordText);
            if (!root.HasAttribute("action")) throw Exception("action attribute not specified");
            const std::string action = root.Attribute("action");
            const bool cancel = action == "cancel";
            Trace("Action=" + action + " Recordid=" + RecordIdText(recordId));
            const std::string letter = RemovalLetter(form, access ? &*access : nullptr, recordId, cancel,
                                                     LowerCase(allow) != "false");
            if (recordId <= 0) return "done";
            tcstr = letter;

            std::string text;
            if (!tcstr.empty() && tcstr != "d") {
                text = "Access denied for deleting this transaction";
            } else {
                dbm->StartTransaction(g.connectionname);
                if (cancel) {
                    const TXMLNode comments = root.FindNode("comments");
                    dbCall->CancelTransaction(recordId, comments ? comments.Text() : std::string());
                } else {
                    dbCall->DeleteData(recordId);
                }
                if (!dbCall->ErrorStr.empty()) throw Exception(dbCall->ErrorStr);
                dbm->Commit(g.connectionname);
                text = cancel ? "Data canceled successfully" : "Data deleted successfully";
                ProcessRMQMessages();
            }
            KMVDataObj->act->createmsgnode(text);
            KMVDataObj->MakeMemVarNode = false;
            return KMVDataObj->GetJSON();
        },
        [this](const std::string& message) { return RemovalFailedAnswer("DeleteData", message, true); });
}

std::string TKMVTStructObj::DeleteRows(const std::string& S) {
    return RunFrame(
        Operation(TKMVTStructOp::DeleteRows), S,
        [&]() -> std::string {
            TXMLNode root = XMLDoc.DocumentElement();
            Trace("Received XML : " + MaskSecrets(S));
            Trace("Reading parameters");
            const TXMLNode varlist = root.FindNode("varlist");
            const std::vector<TXMLNode> rows = varlist.ChildElements();
            if (rows.empty()) return std::string();
            TGeneralFunctions& g = *dbm->gf;
            const std::string form = root.Attribute("sname");
            KMVDataObj->CreateAndSetDbCall(form, "", nullptr);
            dbCall = KMVDataObj->DbCall.get();
            dbCall->Settransid(form);
            KMVDataObj->CreateActionObj(form, "tstruct");
            dbCall->act = KMVDataObj->act.get();
            TDoCoreAction& act = *KMVDataObj->act;
            const std::string idElement = LowerCase(dbCall->StoreData->PrimaryTableName()) + "id";
            // A user without any access to the form fails here. The roles' access document is read once
            // for the call; the letter that decides is each record's, on its stored values.
            const std::optional<TXMLDocument> access = KMVDataObj->ReadAccess(form);
            for (const TXMLNode& row : rows) {
                xnode = row;
                TXMLNode idNode = row.FindNode("recordid");
                if (!idNode) idNode = row.FindNode(idElement);
                const std::string idText = idNode ? idNode.Text() : std::string();
                if (idText.empty()) {
                    act.createmsgnode("RecordID Not found to delete the record");
                    continue;
                }
                Trace(" Recordid=" + idText);
                const double id = StrToFloat(idText);
                LoadForCheck(*KMVDataObj, id);
                // Each record's own letter: the data object keeps the strictest letter of a call.
                KMVDataObj->TransAccess.clear();
                const std::string letter = KMVDataObj->AccessLetter(access ? &*access : nullptr);
                if (!letter.empty() && letter != "d") {
                    act.createmsgnode("Access denied for deleting this transaction");
                    continue;
                }
                dbm->StartTransaction(g.connectionname);
                dbCall->DeleteData(id);
                if (!dbCall->ErrorStr.empty()) throw Exception(dbCall->ErrorStr);
                if (g.GenMapTrans && QoProvider) QoProvider->DeleteFromTransCheck();
                dbm->Commit(g.connectionname);
                // Each record's queued process and notification messages go out after its own commit.
                ProcessRMQMessages();
                act.createmsgnode("done");
            }
            KMVDataObj->CreateMessageNode();
            return KMVDataObj->jsonstr;
        },
        [this](const std::string& message) { return RemovalFailedAnswer("DeleteRows", message, false); });
}
