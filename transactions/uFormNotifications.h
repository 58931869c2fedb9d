#pragma once
// Form notifications: after a save, deletion or cancellation, each active QoFormNotify rule of the form
// whose condition holds becomes one scripts request for the notification script, with its mail subject
// and message and its notification title and message filled from the record. The requests are collected
// and pushed by PushMessagesToRMQ after the save, or pushed at once.
#include <memory>
#include <string>
#include <vector>

#include "transactions/uPublishToRMQ.h"

class TStructDef;
class TStoreData;
class TSorvoEVAL;
class TXDS;

class TFormNotifications {
public:
    TFormNotifications() = default;
    ~TFormNotifications();
    TFormNotifications(const TFormNotifications&) = delete;
    TFormNotifications& operator=(const TFormNotifications&) = delete;

    TSorvoEVAL* Parser = nullptr;  // not owned
    std::string sQoFormNotifyMailMsg, sQoFormNotifyMailSub, sQoFormNotifyTitle, sQoFormNotifyContent;
    bool bAddPublishRMQObjtoList = true;
    std::vector<std::unique_ptr<TPublishToRMQ>> PublishMsgObjList;
    TStructDef* structdef = nullptr;     // not owned
    TStoreData* StoreData = nullptr;     // not owned
    TSorvoEVAL* ParserObject = nullptr;  // not owned
    std::string sQoDataMode;
    double RecId = 0;

    // The rule rows of the form's notifications.
    static std::string RulesSql(const std::string& transType);
    // Processes the rules: `rules` when given (read before, for this form; `readFailure`: that read failed
    // with this message, reported as a failure of the read here), else read now.
    void ProcessFormNotify(std::unique_ptr<TXDS> rules = nullptr, const std::string& readFailure = "");
    void PushMessagesToRMQ();

    void EvaluateAndProcessFormNotify(TXDS& rules);
    bool EvaluateExpr(const std::string& condition);
    std::string FillDynamicParams(const std::string& text);
    std::string PrepareScriptsAPIRequestPayload(const std::string& ruleId);
    void PushSaveDataToQueue(const std::string& queueName, const std::string& request);

private:
    void Trace(const std::string& s) const;
    void Log(const std::string& routine, const std::string& message) const;
};
