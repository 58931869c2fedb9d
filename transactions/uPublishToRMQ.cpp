#include "transactions/uPublishToRMQ.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/TraceSinks.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

std::string Lit(const std::string& s) {
    return QuotedStr(s);
}

// Every "^^dq" of the text turned into a single quote, in place.
void ReplaceDoubleQuoteMarks(std::string& text) {
    size_t at = text.find("^^dq");
    if (at == std::string::npos) return;
    size_t out = at;
    while (at != std::string::npos) {
        text[out++] = '\'';
        const size_t from = at + 4;
        at = text.find("^^dq", from);
        const size_t to = at == std::string::npos ? text.size() : at;
        // The kept bytes move down over the marks removed before them.
        std::copy(text.begin() + static_cast<std::ptrdiff_t>(from),
                  text.begin() + static_cast<std::ptrdiff_t>(to),
                  text.begin() + static_cast<std::ptrdiff_t>(out));
        out += to - from;
    }
    text.resize(out);
}

int RandomBelow999() {
    static thread_local std::mt19937 gen{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 998)(gen);
}

// A whole number from a definition column; empty counts as 0.
int64_t WholeNumber(const std::string& text) {
    return text.empty() ? 0 : StrToInt64(text);
}

}  // namespace

TDateTime CalculateTargetDateTime(TDateTime start, const std::string& when, int64_t days, int64_t hours,
                                  int64_t minutes) {
    try {
        const int64_t sign = SameText(when, "before") ? -1 : 1;
        TDateTime t = IncHour(start, sign * days * 24);
        t = IncMinute(t, sign * hours * 60);
        return IncSecond(t, sign * minutes * 60);
    } catch (const std::exception& e) {
        throw Exception(std::string("Error calculating target datetime: ") + e.what());
    }
}

int64_t CalculateTimeDifferenceInMilliseconds(TDateTime now, TDateTime target) {
    const int64_t ms = static_cast<int64_t>(std::llround((target - now) * 86400000.0));
    if (ms < 0) throw Exception("TargetDateTime cannot be less than CurrentDateTime");
    return ms;
}

void CleanRequestTexts(TJSONValue& value) {
    if (value.is_string()) {
        std::string& s = value.get_ref<std::string&>();
        if (s.find('\t') == std::string::npos && s.find("\r\n") == std::string::npos) return;
        size_t out = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\t' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' && ++i)) continue;
            s[out++] = s[i];
        }
        s.resize(out);
    } else if (value.is_structured()) {
        for (auto& item : value) CleanRequestTexts(item);
    }
}

std::string AsciiJSONText(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    // One UTF-16 code unit as \uXXXX.
    const auto escape = [&out](std::uint16_t unit) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(unit));
        out += buf;
    };
    const size_t n = json.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(json[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const int len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        unsigned cp = len == 4 ? c & 0x07u : len == 3 ? c & 0x0Fu : c & 0x1Fu;
        bool ok = len > 0 && i + static_cast<size_t>(len) <= n && !(len == 3 && c >= 0xF0);
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(json[i + static_cast<size_t>(k)]);
            ok = (d & 0xC0u) == 0x80u;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are no characters.
        ok = ok && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
             !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (!ok) {
            escape(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            escape(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            escape(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            escape(static_cast<std::uint16_t>(cp));
        }
        i += static_cast<size_t>(len);
    }
    return out;
}

TDateTime StampToDateTime(const std::string& stamp) {
    int64_t n = 0;
    TDateTime dt = 0;
    if (stamp.size() != 17 || !TryStrToInt64(stamp, n) || n < 0 ||
        !TryEncodeDateTime(StrToInt(stamp.substr(0, 4)), StrToInt(stamp.substr(4, 2)),
                           StrToInt(stamp.substr(6, 2)), StrToInt(stamp.substr(8, 2)),
                           StrToInt(stamp.substr(10, 2)), StrToInt(stamp.substr(12, 2)),
                           StrToInt(stamp.substr(14, 3)), dt))
        throw Exception("'" + stamp + "' is not a valid date and time");
    return dt;
}

TPublishToRMQ::TPublishToRMQ(TStructDef* pStructDef) : structdef(pStructDef) {}

TPublishToRMQ::~TPublishToRMQ() = default;

TGeneralFunctions& TPublishToRMQ::G() const {
    return *structdef->qoprovider->dbm->gf;
}

bool TPublishToRMQ::Tracing() const {
    return TracesSomewhere(G().DoDebug.get());
}

void TPublishToRMQ::Trace(const std::string& s) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TPublishToRMQ::Log(const std::string& routine, const std::string& message) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uPublishToRMQ\\" + routine + " - " + message);
}

std::string TPublishToRMQ::GetValue(const std::string& name, bool evaluate) {
    Trace("GetValue starts...");
    Trace("GetValue Input : " + name);
    std::string result;
    try {
        if (Parser) {
            if (evaluate) {
                Parser->Evaluate(name);
                result = Parser->Value();
            } else {
                result = Parser->GetVarValue(name);
            }
            Trace("Result " + Trim(result));
        } else if (SDEvaluateExpr) {
            result = SDEvaluateExpr(name);
        } else {
            Trace("TPublishToRMQ/parser and SDEvaluateExpr is not assigned.");
        }
    } catch (const std::exception& e) {
        Trace(std::string("TPublishToRMQ/Error in GetValue ") + e.what());
        result.clear();
    }
    Trace("GetValue ends.");
    return result;
}

void TPublishToRMQ::GetRMQAPIURL() {
    Trace("uPublishToRMQ/GetRMQAPIURL starts...");
    sRMQ_APIURL = GetValue("QoRMQAPIURL", false);
    Trace("uPublishToRMQ/GetRMQAPIURL ends.");
}

void TPublishToRMQ::GetScriptsAPIURL() {
    Trace("uPublishToRMQ/GetScriptsAPIURL starts...");
    sScripts_APIURL = GetValue("QoScriptsAPIURL", false);
    Trace("uPublishToRMQ/GetScriptsAPIURL ends.");
}

void TPublishToRMQ::PrepareScriptsRequestPayload() {
    Trace("uPublishToRMQ/PrepareScriptsRequestPayload starts...");
    sRecordId = GetRecID();
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Active()) sTrace = "True";
    sStructType = "tstructs";
    static const char* const apiNames[] = {"PEG Reminder", "PEG Escalation", "PEG Notification"};
    TJSONValue inner = TJSONValue::object();
    inner["qopapp"] = structdef->qoprovider->dbm->Connection
                          ? structdef->qoprovider->dbm->Connection->ConnectionName
                          : std::string();
    inner["username"] = g.username;
    inner["apiname"] = apiNames[static_cast<int>(kind_)];
    inner["scriptname"] = sScriptName;
    inner["stype"] = sStructType;
    inner["sname"] = sTransId;
    inner["recordid"] = sRecordId;
    inner["trace"] = sTrace;
    inner["notifytemplate"] = sNotifyTemplate;
    inner["taskid"] = sTaskId;
    inner["processname"] = sProcessName;
    inner["taskname"] = sTaskName;
    inner["keyfield"] = sKeyField;
    inner["keyvalue"] = sKeyValue;
    jsonInnerObject = inner;
    jsonPayloadRequest = TJSONValue::object();
    jsonPayloadRequest["scriptsapi"] = std::move(inner);
    jsonPayloadRequest["varlist"] = TJSONValue{{"row", TJSONValue::object()}};
    Trace("uPublishToRMQ/Scripts RequestPayload " + JSONToString(jsonPayloadRequest));
    Trace("uPublishToRMQ/PrepareScriptsRequestPayload ends.");
}

void TPublishToRMQ::PushMessageToRMQ(const std::string& sScriptAPIPayload,
                                     const std::string& sDelayedMessageTimeInMs) {
    (void)sScriptAPIPayload;  // the request held is what goes out
    Trace("PushMessageToRMQ starts...");
    try {
        TGeneralFunctions& g = G();
        const std::string reqId = g.GetDateTimeStampString() + g.LeftPad(IntToStr(RandomBelow999()), 3, '0');
        if (!jsonPayloadRequest.is_object()) throw Exception("There is no request to publish");
        // The request is consumed: afterwards the publisher holds the queue data that was sent.
        TJSONValue payload = std::move(jsonPayloadRequest);
        jsonPayloadRequest = TJSONValue();
        CleanRequestTexts(payload);
        std::string apiName;
        if (!payload.empty() && payload.begin()->is_object())
            if (const TJSONValue* a = FindPair(*payload.begin(), "apiname")) apiName = JSONValueText(*a);
        if (sScripts_APIURL.empty()) sScripts_APIURL = kDefaultScriptsAPIURL;
        TJSONValue data = TJSONValue::object();
        data["url"] = sScripts_APIURL;
        data["method"] = "POST";
        data["payload"] = std::move(payload);
        data["trace"] = sTrace;
        if (sRMQ_APIURL.empty()) sRMQ_APIURL = kDefaultRMQAPIURL;
        // The envelope {"queuename","apiname","queuedata","timespandelay"}, written straight into its
        // buffer: the queue data's text is escaped as it is written, never held on its own.
        std::string body = "{\"queuename\":" + JSONQuote(sNotifyQueueName) +
                           ",\"apiname\":" + JSONQuote(apiName + " Queue") + ",\"queuedata\":";
        const std::string tail = ",\"timespandelay\":" + JSONQuote(sDelayedMessageTimeInMs) + "}";
        AppendJSONTextAsString(body, data, tail.size());
        body += tail;
        ReplaceDoubleQuoteMarks(body);
        if (bAsciiOnly) body = AsciiJSONText(body);
        Trace("PushMessageToRMQ - API URL : " + sRMQ_APIURL);
        if (Tracing()) Trace("PushMessageToRMQ - Request String : " + body);
        if (!httpEval_) httpEval_ = std::make_unique<TSorvoEVAL>(structdef->qoprovider);
        const std::string result =
            httpEval_->ExecuteAPI(reqId, sRMQ_APIURL, "PushToRMQ", "POST", "",
                                  "accept=*/*,Content-Type=application/json", body, "", "", "");
        Trace("PushMessageToRMQ - ServiceResult : " + result);
        if (httpEval_->LastAPIFailed) Log("PushMessageToRMQ", result);
        lastEnvelope_ = std::move(body);
        jsonPayloadRequest = std::move(data);
    } catch (const std::exception& e) {
        Trace(std::string("Error in PushMessageToRMQ : ") + e.what());
        Log("PushMessageToRMQ", e.what());
    }
    Trace("PushMessageToRMQ ends.");
}

std::string TPublishToRMQ::PublishMessage() {
    Trace("uPublishToRMQ/PublishMessage starts...");
    try {
        sNotifyTemplate.clear();
        sNotifyQueueName.clear();
        const std::string base = bIsPEGV2 ? "qoprocessdefv2" : "qoprocessdef";
        sProcessTable = base;
        sEscalaitonTable = base + "_escalation";
        sReminderTable = base + "_reminder";
        GetRMQAPIURL();
        GetScriptsAPIURL();
        if (!bScriptJobs) {
            struct Step {
                bool on;
                TKind kind;
                const char* queue;
                void (TPublishToRMQ::*run)();
            };
            const Step steps[] = {
                {bRemind, TKind::Reminder, "qopeg_reminder", &TPublishToRMQ::PrepareReminderDetails},
                {bEscalate, TKind::Escalation, "qopeg_escalation", &TPublishToRMQ::PrepareEscalationDetails},
                {bNotification, TKind::Notification, "qopeg_notification",
                 &TPublishToRMQ::PrepareNotificationDetails},
            };
            for (const Step& s : steps) {
                if (!s.on) continue;
                kind_ = s.kind;
                sScriptName = s.queue;
                PrepareScriptsRequestPayload();
                sNotifyQueueName = s.queue;
                (this->*s.run)();
            }
        }
    } catch (const std::exception& e) {
        Trace(std::string("uPublishToRMQ/Error in PublishMessage : ") + e.what());
        Log("PublishMessage", e.what());
    }
    Trace("uPublishToRMQ/PublishMessage ends.");
    return "";
}

std::string TPublishToRMQ::GetRecID() {
    Trace("GetRecID starts...");
    const std::string& L = G().SQLLower.empty() ? std::string("lower") : G().SQLLower;
    const std::string sql = "select RecordId from QoActiveTaskStatus where  KeyValue = " + Lit(sKeyValue) +
                            " and " + L + "(TaskType) = 'make' and " + L +
                            "(ProcessName) = " + Lit(LowerCase(sProcessName)) + " and " + L +
                            "(Transid) = " + Lit(LowerCase(sTransId));
    std::unique_ptr<TXDS> q(structdef->qoprovider->dbm->GetXDS(nullptr));
    q->SetSqlText(sql);
    q->open();
    const std::string result = q->isempty() ? "0" : q->fieldbyname("RecordId").AsString();
    q->close();
    Trace("GetRecID ends.");
    return result.empty() ? "0" : result;
}

std::unique_ptr<TXDS> TPublishToRMQ::GetDataSet(const std::string& sql) {
    Trace("uPublishToRMQ/GetDataSet starts...");
    if (sql.empty()) return nullptr;
    std::unique_ptr<TXDS> q;
    try {
        q.reset(structdef->qoprovider->dbm->GetXDS(nullptr));
        q->SetSqlText(sql);
        q->open();
    } catch (const std::exception& e) {
        Log("GetDataSet", e.what());
        if (q) q->close();
        Trace(std::string("uPublishToRMQ/GetDataSet Error : ") + e.what());
        return nullptr;
    }
    Trace("uPublishToRMQ/GetDataSet ends.");
    return q;
}

std::string TPublishToRMQ::GetTransInitDateTime() {
    Trace("GetTransInitDateTime starts...");
    std::string result;
    try {
        const std::string sql =
            "Select eventdatetime from QoActiveTasks a where lower(ProcessName)=" +
            Lit(LowerCase(sProcessName)) +
            " and lower(TaskType)='make' and lower(KeyValue)=" + Lit(LowerCase(sKeyValue)) +
            " and  IndexNo = 1  order by eventdatetime,IndexNo asc";
        std::unique_ptr<TXDS> q(structdef->qoprovider->dbm->GetXDS(nullptr));
        q->SetSqlText(sql);
        q->open();
        if (!q->isempty()) result = q->fieldbyname("eventdatetime").AsString();
        q->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetTransInitDateTime ") + e.what());
        result.clear();
    }
    Trace("GetTransInitDateTime ends.");
    return result;
}

TDateTime TPublishToRMQ::StartOf(const std::string& from, const std::string& fname, TDateTime now) {
    if (from == "date of notification") return now;
    if (from == "date of initiation") {
        const std::string stamp = Trim(GetTransInitDateTime());
        return stamp.empty() ? now : StampToDateTime(stamp);
    }
    std::string value;
    if (!fname.empty()) value = Trim(GetValue(fname, false));
    return value.empty() ? now : StrToDateTime(value, G().ShortDateFormat);
}

std::string TPublishToRMQ::TaskConditions() const {
    const std::string& L = G().SQLLower.empty() ? std::string("lower") : G().SQLLower;
    return " where " + L + "(aa.processname) = " + Lit(LowerCase(sProcessName)) + " and " + L +
           "(aa.TaskName) = " + Lit(LowerCase(sTaskName)) + " and " + L +
           "(aa.Transid) = " + Lit(LowerCase(sTransId)) + " and " + L + "(aa.Active) = 't' ";
}

void TPublishToRMQ::PrepareReminderDetails() {
    Trace("uPublishToRMQ/PrepareReminderDetails starts...");
    PrepareDelayed(false);
    Trace("uPublishToRMQ/PrepareReminderDetails ends.");
}

void TPublishToRMQ::PrepareEscalationDetails() {
    Trace("uPublishToRMQ/PrepareEscalationDetails starts...");
    PrepareDelayed(true);
    Trace("uPublishToRMQ/PrepareEscalationDetails ends.");
}

void TPublishToRMQ::PrepareDelayed(bool escalation) {
    const std::string routine = escalation ? "PrepareEscalationDetails" : "PrepareReminderDetails";
    const std::string child = escalation ? sEscalaitonTable : sReminderTable;
    const std::string columns =
        escalation
            ? "select escalationstartfrom,escalationstartwhen,escalationstartcnd,escalationstartfname, "
              "processname,taskname,tasktype,keyfield,transid,escalateday,escalatehr,escalatemin,"
              "escalatetemplate,escalate,escalateflg,escalatetoactor,escalate_notifyto,notifytoactor"
            : " select reminderstartfrom,reminderstartfname,reminderstartwhen,reminderstartcnd, "
              "processname,taskname,tasktype,keyfield,transid,remindday,reminderhr,remindmin,remindnotify";
    const std::string sql = columns + "  from " + sProcessTable + " aa," + child + " bb " + " where bb." +
                            sProcessTable + "id = aa." + sProcessTable + "id " +
                            TaskConditions().replace(0, 7, " and ");
    std::unique_ptr<TXDS> q = GetDataSet(sql);
    if (!q || q->isempty()) return;
    jsonPayloadRequestCopy = jsonPayloadRequest;
    const auto col = [&](const std::string& name) { return q->fieldbyname(name).AsString(); };
    for (; !q->eof(); q->next()) {
        try {
            sNotifyTemplate = col(escalation ? "escalatetemplate" : "remindnotify");
            if (!escalation && sNotifyTemplate.empty()) {
                Trace("uPublishToRMQ/PrepareReminderDetails - Reminder template not available for TaskName " +
                      sTaskName);
                continue;
            }
            jsonPayloadRequest = jsonPayloadRequestCopy;
            TJSONValue& inner = jsonPayloadRequest["scriptsapi"];
            RemovePair(inner, "notifytemplate");
            inner["notifytemplate"] = sNotifyTemplate;
            if (escalation) {
                inner["escalateaction"] = col("escalate");
                inner["escalateactionflag"] = col("escalateflg");
                inner["escalatetoactor"] = col("escalatetoactor");
                inner["escalatenotifyto"] = col("escalate_notifyto");
                inner["escalatenotifyactor"] = col("notifytoactor");
            }
            jsonInnerObject = inner;
            const TDateTime now = structdef->qoprovider->dbm->GetServerDateTime();
            const std::string start = escalation ? "escalationstart" : "reminderstart";
            const std::string when = col(start + "when");
            const TDateTime startAt =
                StartOf(LowerCase(col(start + "from")), LowerCase(col(start + "fname")), now);
            const std::string days = col(escalation ? "escalateday" : "remindday");
            const std::string hours = col(escalation ? "escalatehr" : "reminderhr");
            const std::string minutes = col(escalation ? "escalatemin" : "remindmin");
            Trace("uPublishToRMQ/" + routine + "/CalculateTargetDateTime");
            Trace("Start DateTime : " + DateTimeToStr(startAt));
            Trace("Start When : " + when);
            Trace("Days : " + (days.empty() ? std::string("0") : days));
            Trace("Hours : " + (hours.empty() ? std::string("0") : hours));
            Trace("Minutes : " + (minutes.empty() ? std::string("0") : minutes));
            const TDateTime target = CalculateTargetDateTime(startAt, when, WholeNumber(days),
                                                             WholeNumber(hours), WholeNumber(minutes));
            const std::string label = escalation ? "Escalate" : "Remind";
            Trace(label + " DateTime : " + DateTimeToStr(target));
            Trace("uPublishToRMQ/" + routine + "/CalculateTimeDifferenceInMilliseconds");
            const int64_t delay = CalculateTimeDifferenceInMilliseconds(now, target);
            Trace(label + " delaytime : " + IntToStr(delay));
            PushMessageToRMQ(JSONToString(jsonPayloadRequest), IntToStr(delay));
        } catch (const std::exception& e) {
            // Only this row is lost: the rows after it still go out.
            Trace("uPublishToRMQ/Error in " + routine + " " + e.what());
            Log(routine, e.what());
        }
    }
}

void TPublishToRMQ::PrepareNotificationDetails() {
    Trace("uPublishToRMQ/PrepareNotificationDetails starts...");
    try {
        const std::string sql =
            (bIsTaskNotification ? " select TaskNotification  from "
                                 : " select PostNotify,PostNotify_return,PostNotify_reject  from ") +
            sProcessTable + " aa" + TaskConditions();
        std::unique_ptr<TXDS> q = GetDataSet(sql);
        if (q && !q->isempty()) {
            jsonPayloadRequestCopy = jsonPayloadRequest;
            for (; !q->eof(); q->next()) {
                std::string tmpl;
                if (bIsTaskNotification) {
                    tmpl = q->fieldbyname("TaskNotification").AsString();
                } else {
                    sServiceName = LowerCase(sServiceName);
                    tmpl = q->fieldbyname(sServiceName == "qoreturn"   ? "PostNotify_return"
                                          : sServiceName == "qoreject" ? "PostNotify_reject"
                                                                       : "PostNotify")
                               .AsString();
                }
                if (tmpl.empty()) {
                    Trace(
                        "uPublishToRMQ/PrepareNotificationDetails - Notification template not available for "
                        "TaskName " +
                        sTaskName);
                    continue;
                }
                sNotifyTemplate = tmpl;
                jsonPayloadRequest = jsonPayloadRequestCopy;
                TJSONValue& inner = jsonPayloadRequest["scriptsapi"];
                RemovePair(inner, "notifytemplate");
                inner["notifytemplate"] = tmpl;
                inner["istasknotification"] = bIsTaskNotification ? "true" : "false";
                jsonInnerObject = inner;
                PushMessageToRMQ(JSONToString(jsonPayloadRequest), "0");
            }
        }
    } catch (const std::exception& e) {
        Trace(std::string("uPublishToRMQ/Error in PrepareNotificationDetails ") + e.what());
        Log("PrepareNotificationDetails", e.what());
    }
    Trace("uPublishToRMQ/PrepareNotificationDetails ends.");
}
