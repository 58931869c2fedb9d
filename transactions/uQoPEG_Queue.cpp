// Queue messages and automatic task actions of the engine: one publisher kept per new task and pushed
// after the save, a ready payload pushed at once, and the task actions run through a fresh task-action
// object each.
#include "transactions/uQoPEG.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uQoPEGActionsFactory.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;

namespace {

// A task-action object set up with the engine's provider and session; raises when there is none.
std::unique_ptr<IQoPEGActions> PegActions(TQoProvider& provider) {
    std::unique_ptr<IQoPEGActions> a = NewQoPEGActions();
    if (!a) throw Exception("The task actions are not available.");
    // The provider is handed over by address and stays owned by the engine, so it must outlive the
    // returned object. The methods below hold that object only inside their try block.
    a->SetQoProvider(&provider);
    a->Setdbm(provider.dbm);
    return a;
}

}  // namespace

// Only fills a publisher; nothing is sent here. The caller still has to set what depends on the
// engine (bIsPEGV2, Parser, SDEvaluateExpr, bIsTaskNotification) before PublishMessage runs.
std::unique_ptr<TPublishToRMQ> pegimpl::TaskMessage(TStructDef* def, const std::string& taskId,
                                                    const std::string& transId,
                                                    const std::string& processName,
                                                    const std::string& taskName, const std::string& keyField,
                                                    const std::string& keyValue, bool remind, bool escalate,
                                                    bool notification, bool useBusinessDateLogic) {
    auto p = std::make_unique<TPublishToRMQ>(def);
    p->sTaskId = taskId;
    p->sTransId = transId;
    p->sProcessName = processName;
    p->sTaskName = taskName;
    p->sKeyField = keyField;
    p->sKeyValue = keyValue;
    p->bRemind = remind;
    p->bEscalate = escalate;
    p->bNotification = notification;
    p->bUseBusinessdateLogic = useBusinessDateLogic;
    p->bScriptJobs = false;
    return p;
}

// Errors end in the trace on purpose: AddRecToQoActiveTasks calls this after its insert, and an
// exception passing through would make its catch clear the id of a task that is already in the
// table.
void TQoPEG::PublishMessageToRMQ(const std::string& TaskId, const std::string& TransId,
                                 const std::string& ProcessName, const std::string& TaskName,
                                 const std::string& KeyField, const std::string& KeyValue, bool Remind,
                                 bool Escalate, bool Notification, bool UseBusinessDateLogic) {
    try {
        auto p = pegimpl::TaskMessage(structdef, TaskId, TransId, ProcessName, TaskName, KeyField, KeyValue,
                                      Remind, Escalate, Notification, UseBusinessDateLogic);
        p->bIsPEGV2 = bIsPEGV2;
        p->Parser = nullptr;
        p->SDEvaluateExpr = SDEvaluateExpr;
        // Copied now because AddRecToQoActiveTasks sets the engine's flag back to false before it
        // returns, while a publisher kept in the list sends much later.
        p->bIsTaskNotification = bIsTaskNotification;
        // With the flag on, the list takes ownership and PushMessagesToRMQ sends later; with it
        // off, the message goes out here and the publisher dies with this block.
        if (bAddPublishRMQObjtoList) {
            PublishMsgObjList.push_back(std::move(p));
        } else {
            p->PublishMessage();
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in PublishMessageToRMQ : ") + e.what());
    }
}

// Sends the kept publishers in the order their tasks were added. The try surrounds the whole loop,
// so an error ends this push: with A, B and C in the list and B failing, A is sent, B has already
// left the list and C stays in it for a later call.
void TQoPEG::PushMessagesToRMQ() {
    // With the flag off PublishMessageToRMQ has sent each message itself, so there is no list to
    // work through.
    if (!bAddPublishRMQObjtoList) {
        Trace("PushMessagesToRMQ/Messages processed already while adding tasks.");
        return;
    }
    try {
        // Each publisher leaves the list before it sends, so that no later push sends it again.
        while (!PublishMsgObjList.empty()) {
            std::unique_ptr<TPublishToRMQ> p = std::move(PublishMsgObjList.front());
            PublishMsgObjList.erase(PublishMsgObjList.begin());
            if (!p) continue;
            Trace("Processing message for task " + p->sTaskName);
            p->PublishMessage();
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in PushMessagesToRMQ :") + e.what());
    }
}

// Uses a publisher of its own that lives only for this call, so the payload goes out at once
// whatever bAddPublishRMQObjtoList says and never enters the list.
void TQoPEG::PushSaveDataToQueue(const std::string& sQueueName, const std::string& sAPIPayload) {
    try {
        TPublishToRMQ p(structdef);
        p.bIsPEGV2 = bIsPEGV2;
        p.Parser = nullptr;
        p.SDEvaluateExpr = SDEvaluateExpr;
        // The evaluator can be unset, so it is tested before it is called for the two addresses.
        if (SDEvaluateExpr) {
            p.sRMQ_APIURL = SDEvaluateExpr("QoRMQAPIURL");
            p.sScripts_APIURL = SDEvaluateExpr("QoRapidSaveURL");
            p.sNotifyQueueName = sQueueName;
        }
        p.jsonPayloadRequest = ParseJSON(sAPIPayload);
        // Text that parses but is not an object, such as [1,2], is refused here before anything is
        // pushed; the error goes to the trace and the caller is not told.
        if (!p.jsonPayloadRequest.is_object()) throw Exception("The payload is not a JSON object");
        p.bScriptJobs = false;
        // Characters outside ASCII travel as JSON escapes, so the queue receives them unchanged.
        p.bAsciiOnly = true;
        // The parsed form serves the check and the publisher's member; the text pushed is the
        // caller's own string, not a rewritten one.
        p.PushMessageToRMQ(sAPIPayload, "0");
    } catch (const std::exception& e) {
        Trace(std::string("Error in PushSaveDataToQueue : ") + e.what());
    }
}

// Reached for a task id from a request and also from AddRecToQoActiveTasks for a task it has just
// inserted with automatic approval, in which case bautoapproval is already true.
void TQoPEG::CallPEGApproveUsingTaskId(const std::string& pTaskId) {
    try {
        bIsPEGAttached = structdef->isPegAttached;
        // The task id comes from the client's request: only an open task of this form and record is
        // handed on.
        const std::string keyField = GetKeyField();
        auto q = NewXDS();
        // Receives the column FirstValue reads; only whether a row was found matters here.
        std::string id;
        const bool found = pegimpl::FirstValue(
            *q,
            "select a.taskid from QoActiveTasks a where a.taskid = :id and " + Lower() +
                "(a.transid) = :t and " + Lower() +
                "(a.keyvalue) = :v and not exists(select taskid from QoActiveTaskStatus b where "
                "a.taskid=b.taskid)",
            {{pTaskId}, {LowerCase(TransType)}, {LowerCase(FieldValue(keyField))}}, "taskid", id);
        // Nothing but a read has happened at this point, so this return may skip ForgetKnownRows
        // at the end.
        if (!found) {
            Trace("CallPEGApproveUsingTaskId/Task not found for this record.");
            return;
        }
        auto a = PegActions(Provider());
        // An automatic approval passes no data object; an approval asked for by the user passes
        // the engine's.
        a->SetObject_KMVDataObj(bautoapproval ? nullptr : Object_KMVDataObj);
        a->SetTransType(TransType);
        a->SetbIsAmendment(bIsAmendment);
        a->SetbIsPEGAttached(bIsPEGAttached);
        a->Setbautoapproval(bautoapproval);
        a->SetbIsPEGApprovalOnSave(bIsPEGApprovalOnSave);
        // Init comes after the setters and before the action, an order the other two task-action
        // methods keep as well.
        a->Init();
        a->CallPEGApproveUsingTaskId(pTaskId);
    } catch (const std::exception& e) {
        Trace(std::string("Error in CallPEGApproveUsingTaskId ") + e.what());
    }
    // The action may have written task rows, so remembered look-ups can be out of date. This also
    // runs after an error, since part of the work may have been done by then.
    ForgetKnownRows();
}

// Works on the Transid it is given rather than the engine's TransType, and does no open-task
// look-up of its own: AddRecToQoActiveTasks passes the id of the row it has just inserted.
void TQoPEG::DoAutoApprovalForOrphanTasks(const std::string& Transid, const std::string& TaskId,
                                          const std::string& ProcessName, const std::string& TaskName,
                                          const std::string& KeyField, const std::string& KeyValue) {
    try {
        auto a = PegActions(Provider());
        a->SetObject_KMVDataObj(Object_KMVDataObj);
        a->SetTransType(Transid);
        a->Init();
        a->DoAutoApprovalForOrphanTasks(Transid, TaskId, ProcessName, TaskName, KeyField, KeyValue);
    } catch (const std::exception& e) {
        Trace(std::string("Error in DoAutoApprovalForOrphanTasks ") + e.what());
    }
    ForgetKnownRows();
}

// Sets up the action object like the approval above, but without a data object and without the two
// approval flags.
void TQoPEG::DoAutoForwardForSameUser(const std::string& TaskId) {
    try {
        // Read again from the structure on each call, so the flag handed to the action object
        // matches the form now in use.
        bIsPEGAttached = structdef->isPegAttached;
        auto a = PegActions(Provider());
        a->SetObject_KMVDataObj(nullptr);
        a->SetTransType(TransType);
        a->SetbIsAmendment(bIsAmendment);
        a->SetbIsPEGAttached(bIsPEGAttached);
        a->Init();
        a->DoAutoForwardForSameUser(TaskId);
    } catch (const std::exception& e) {
        Trace(std::string("Error in DoAutoForwardForSameUser ") + e.what());
    }
    ForgetKnownRows();
}
