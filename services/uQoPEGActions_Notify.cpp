// Task notifications and queue messages of the task actions: one queue publisher per task event, sent
// at once or collected during an approve, check, reject or return action and pushed at its end, each
// message once.
#include "services/uQoPEGActions.h"

#include "formula/USorvoEVAL.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "transactions/uDbCall.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uQoPEG_Internal.h"

void TQoPEGActions::PublishMessageToRMQ(const std::string& TaskId, const std::string& TransId,
                                        const std::string& ProcessName, const std::string& TaskName,
                                        const std::string& KeyField, const std::string& KeyValue, bool Remind,
                                        bool Escalate, bool Notification, bool UseBusinessDateLogic) {
    Trace("PublishMessageToRMQ starts...");
    try {
        if (!dbCall || !dbCall->Parser) throw platform::Exception("No form of the action was saved.");
        TStructDef* def = Sdef ? Sdef.get() : dbCall->Struct.get();
        auto p = pegimpl::TaskMessage(def, TaskId, TransId, ProcessName, TaskName, KeyField, KeyValue, Remind,
                                      Escalate, Notification, UseBusinessDateLogic);
        p->bIsPEGV2 = bIsPEGV2;
        p->Parser = dbCall->Parser.get();
        p->SDEvaluateExpr = nullptr;
        p->sServiceName = servicename;
        p->bIsTaskNotification = bIsTaskNotification;
        if (bAddPublishRMQObjtoList)
            PublishMsgObjList.push_back(std::move(p));
        else
            p->PublishMessage();
    } catch (const std::exception& e) {
        Trace(std::string("Error in PublishMessageToRMQ : ") + e.what());
    }
    Trace("PublishMessageToRMQ ends.");
}

void TQoPEGActions::PushNotificationNew(const std::string& TaskId, const std::string& ProcessName,
                                        const std::string& TaskName, const std::string& TransId,
                                        const std::string& KeyField, const std::string& KeyValue) {
    Trace("PushNotificationNew starts...");
    try {
        PublishMessageToRMQ(TaskId, TransId, ProcessName, TaskName, KeyField, KeyValue, false, false, true,
                            false);
    } catch (const std::exception& e) {
        Trace(std::string("KMVPegRestObj/PushNotification/ Error : ") + e.what());
    }
    Trace("PushNotificationNew end.");
}

void TQoPEGActions::PushMessagesToRMQ() {
    if (!bAddPublishRMQObjtoList) {
        Trace("PushMessagesToRMQ/Messages processed already while adding tasks.");
        return;
    }
    Trace("PushMessagesToRMQ starts...");
    // Each message leaves the list before it is sent, so that a later push on the same object (bulk
    // approval, nested actions) does not send it again; a failed send is traced and the next one goes.
    while (!PublishMsgObjList.empty()) {
        std::unique_ptr<TPublishToRMQ> p = std::move(PublishMsgObjList.front());
        PublishMsgObjList.erase(PublishMsgObjList.begin());
        if (!p) continue;
        try {
            Trace("Processing message for task " + p->sTaskName);
            p->PublishMessage();
        } catch (const std::exception& e) {
            Trace(std::string("Error in PushMessagesToRMQ :") + e.what());
        }
    }
    Trace("PushMessagesToRMQ ends.");
}
