#pragma once
// The queue publisher: hands scripts requests to the message-queue push service as one HTTP POST of a
// queue envelope each, and turns a process task into its reminder, escalation and notification messages.
//
// The envelope {"queuename","apiname","queuedata","timespandelay"} carries the queue data
// {"url","method","payload","trace"} as JSON text; the push service posts the payload to "url" once the
// delay has passed. A publisher serves one task or one ready request and runs on its caller's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/DateTime.h"
#include "platform/Json.h"

class TStructDef;
class TEVAL;
class TSorvoEVAL;
class TXDS;
class TGeneralFunctions;

using TSDEvaluateExpr = std::function<std::string(const std::string& sExpression)>;

inline constexpr const char* kDefaultRMQAPIURL = "https://localhost:7123/VYKPushToQueue";
inline constexpr const char* kDefaultScriptsAPIURL =
    "http://localhost/zantrothinclient/KMVScriptRest.dll/datasnap/rest/TKMVScriptRest/scriptsapi";

class TPublishToRMQ {
public:
    explicit TPublishToRMQ(TStructDef* pStructDef);
    ~TPublishToRMQ();
    TPublishToRMQ(const TPublishToRMQ&) = delete;
    TPublishToRMQ& operator=(const TPublishToRMQ&) = delete;

    std::string sRecordId;
    platform::TJSONValue jsonInnerObject = platform::TJSONValue::object();
    // Copy of the request taken before a row loop; null until then.
    platform::TJSONValue jsonPayloadRequestCopy;
    std::string sProcessTable, sEscalaitonTable, sReminderTable;
    // The request to publish; null when there is none. After a push it holds the queue data sent.
    platform::TJSONValue jsonPayloadRequest = platform::TJSONValue::object();
    TStructDef* structdef = nullptr;  // not owned
    TEVAL* Parser = nullptr;          // not owned
    TSDEvaluateExpr SDEvaluateExpr;
    std::string sTaskId, sTransId, sProcessName, sTaskName, sKeyField, sKeyValue, sQoApp, sUserName;
    std::string sScriptName, sStructType, sTrace, sNotifyTemplate, sNotifyQueueName, sServiceName;
    std::string sRMQ_APIURL, sScripts_APIURL;
    bool bRemind = false, bEscalate = false, bNotification = false, bUseBusinessdateLogic = false,
         bScriptJobs = false, bIsPEGV2 = false, bIsTaskNotification = false;
    // The envelope goes out in ASCII: characters outside it are written as JSON escapes.
    bool bAsciiOnly = false;

    std::string GetValue(const std::string& name, bool evaluate);
    void GetRMQAPIURL();
    void GetScriptsAPIURL();
    void PrepareScriptsRequestPayload();
    void PushMessageToRMQ(const std::string& sScriptAPIPayload, const std::string& sDelayedMessageTimeInMs);
    std::string PublishMessage();

    // ---- process messages
    std::string GetRecID();
    std::unique_ptr<TXDS> GetDataSet(const std::string& sql);
    std::string GetTransInitDateTime();
    void PrepareReminderDetails();
    void PrepareEscalationDetails();
    void PrepareNotificationDetails();

    // The envelope text of the last push (empty before one); for request loggers and tests.
    const std::string& LastEnvelope() const { return lastEnvelope_; }

private:
    enum class TKind { Reminder, Escalation, Notification };
    TKind kind_ = TKind::Reminder;
    // The HTTP evaluator of this publisher's session, made on the first push.
    std::unique_ptr<TSorvoEVAL> httpEval_;
    std::string lastEnvelope_;

    TGeneralFunctions& G() const;
    bool Tracing() const;
    void Trace(const std::string& s) const;
    void Log(const std::string& routine, const std::string& message) const;
    // The start of a reminder or escalation row: now, the process start, or a field's value.
    platform::TDateTime StartOf(const std::string& from, const std::string& fname, platform::TDateTime now);
    // One delayed message per row of the reminder or escalation query.
    void PrepareDelayed(bool escalation);
    std::string TaskConditions() const;
};

// The target of a reminder or escalation: start moved before or after by days, hours and minutes.
platform::TDateTime CalculateTargetDateTime(platform::TDateTime start, const std::string& when, int64_t days,
                                            int64_t hours, int64_t minutes);
// Whole milliseconds from now to target; raises when target lies before now.
int64_t CalculateTimeDifferenceInMilliseconds(platform::TDateTime now, platform::TDateTime target);
// The request's text values without CR LF pairs and tabs.
void CleanRequestTexts(platform::TJSONValue& value);
// JSON text with every character outside ASCII written as a \uXXXX escape (two for one beyond U+FFFF);
// the text means the same JSON. A byte that starts no valid UTF-8 sequence becomes U+FFFD.
std::string AsciiJSONText(const std::string& json);
// A 17-digit time stamp (yyyymmddhhnnsszzz) as a date-time; raises when it is not one.
platform::TDateTime StampToDateTime(const std::string& stamp);
