#include "transactions/uFormNotifications.h"

#include <cmath>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/PostSaveProcessors.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct ModeColumns {
    const char *mode, *mailMsg, *mailSub, *title, *content, *defaultText;
};

const ModeColumns kModes[] = {
    {"n", "email_msg_new", "email_sub_new", "notify_sub_new", "notify_msg_new",
     "Alert : New transaction added in the form "},
    {"e", "email_msg_edit", "email_sub_edit", "notify_sub_edit", "notify_msg_edit",
     "Alert : Transaction modified in the form "},
    {"d", "email_msg_delete", "email_sub_delete", "notify_sub_delete", "notify_msg_delete",
     "Alert : Transaction deleted from the form "},
    {"c", "email_msg_cancel", "email_sub_cancel", "notify_sub_cancel", "notify_msg_cancel",
     "Alert : Transaction cancelled on the form "},
};

TGeneralFunctions& GOf(TStructDef* def) {
    return *def->qoprovider->dbm->gf;
}

}  // namespace

TFormNotifications::~TFormNotifications() = default;

void TFormNotifications::Trace(const std::string& s) const {
    if (!structdef) return;  // never bound to a form: nothing was queued, nothing to trace
    TGeneralFunctions& g = GOf(structdef);
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TFormNotifications::Log(const std::string& routine, const std::string& message) const {
    if (!structdef) return;
    TGeneralFunctions& g = GOf(structdef);
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uFormNotifications\\" + routine + " - " + message);
}

std::string TFormNotifications::RulesSql(const std::string& transType) {
    return "select * from QoFormNotify  Where lower(active) = 't' and stransid = " + QuotedStr(transType) +
           " order by createdon asc";
}

void TFormNotifications::ProcessFormNotify(std::unique_ptr<TXDS> rules, const std::string& readFailure) {
    Trace("ProcessFormNotify starts...");
    if (ParserObject) Parser = ParserObject;
    std::unique_ptr<TXDS> q = std::move(rules);
    try {
        const std::string sql = RulesSql(StoreData->TransType());
        Trace("ProcessFormNotify SQL Query : " + sql);
        q = PostSaveRulesOrRead(std::move(q), readFailure, *structdef->qoprovider->dbm, sql);
        if (!q->isempty()) EvaluateAndProcessFormNotify(*q);
    } catch (const std::exception& e) {
        Trace(std::string("Error in ProcessFormNotify ") + e.what());
        Log("ProcessFormNotify", e.what());
    }
    Trace("ProcessFormNotify ends.");
}

void TFormNotifications::EvaluateAndProcessFormNotify(TXDS& rules) {
    Trace("EvaluateAndProcessFormNotify starts...");
    try {
        for (; !rules.eof(); rules.next()) {
            const std::string condition = rules.fieldbyname("formula_expr").AsString();
            if (!Trim(condition).empty() && !EvaluateExpr(condition)) {
                Trace("Condition (" + condition + ") not statisfied.");
                continue;
            }
            Trace("Condition statisfied,Preparing form notification ");
            const std::string ruleId = rules.fieldbyname("qoformnotifyid").AsString();
            const ModeColumns* m = nullptr;
            for (const ModeColumns& c : kModes)
                if (sQoDataMode == c.mode) m = &c;
            if (!m) throw platform::Exception("No template columns for data mode '" + sQoDataMode + "'");
            const std::string defaultText = m->defaultText + StoreData->structdef->Caption;
            const auto column = [&](const char* name, bool withDefault) {
                TXField* f = rules.findfield(name);
                if (!f) {
                    if (withDefault) return defaultText;
                    throw platform::Exception("Field '" + std::string(name) + "' not found");
                }
                return f->AsString();
            };
            sQoFormNotifyMailSub = FillDynamicParams(column(m->mailSub, true));
            sQoFormNotifyMailMsg = FillDynamicParams(column(m->mailMsg, false));
            sQoFormNotifyTitle = FillDynamicParams(column(m->title, true));
            sQoFormNotifyContent = FillDynamicParams(column(m->content, false));
            PushSaveDataToQueue("qopeg_notification", PrepareScriptsAPIRequestPayload(ruleId));
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in EvaluateAndProcessFormNotify ") + e.what());
        throw platform::Exception(e.what());
    }
    Trace("EvaluateAndProcessFormNotify ends.");
}

bool TFormNotifications::EvaluateExpr(const std::string& condition) {
    Trace("EvaluateExpr starts...");
    bool result = false;
    if (!Parser) {
        Trace("Parser is not assigned.");
    } else {
        Trace("Evaluating Expression :" + condition);
        Parser->Evaluate(condition);
        const std::string value = Parser->Value();
        Trace("Result of Expression :" + value);
        result = LowerCase(value) == "t";
    }
    Trace("EvaluateExpr ends.");
    return result;
}

std::string TFormNotifications::FillDynamicParams(const std::string& text) {
    Trace("FillDynamicParams");
    Trace(text);
    if (Trim(text).empty() || text.find(':') == std::string::npos) {
        Trace("Exiting from FillDynamicParams.");
        return text;
    }
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t colon = text.find(':', i);
        if (colon == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, colon - i);
        size_t end = colon + 1;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        const std::string name = text.substr(colon + 1, end - colon - 1);
        std::string value;
        if (!name.empty()) {
            if (Parser) value = Parser->GetVarValue(name);
            if (value.empty() && StoreData) value = StoreData->GetFieldValue(name, 1);
        }
        if (value.empty())
            out.append(text, colon, end - colon);
        else
            out += value;
        i = end;
    }
    out = StringReplace(out, "\"", "^^dq", rfReplaceAll);
    out = StringReplace(out, "\r\n", "", rfReplaceAll);
    out = StringReplace(out, "\t", "", rfReplaceAll);
    Trace("FillDynamicParams :  RESULT : " + out);
    return out;
}

std::string TFormNotifications::PrepareScriptsAPIRequestPayload(const std::string& ruleId) {
    Trace("uFormNotifications/PrepareScriptsAPIRequestPayload starts...");
    TGeneralFunctions& g = GOf(structdef);
    TDBManager& dbm = *structdef->qoprovider->dbm;
    TJSONValue inner = TJSONValue::object();
    inner["qopapp"] = dbm.Connection ? dbm.Connection->ConnectionName : std::string();
    inner["username"] = g.username;
    inner["apiname"] = "Form Notification";
    inner["scriptname"] = "qopeg_notification";
    inner["stype"] = "tstructs";
    inner["sname"] = StoreData->TransType();
    inner["recordid"] =
        sQoDataMode == "d" ? std::string("0") : IntToStr(static_cast<int64_t>(std::llround(RecId)));
    inner["trace"] = g.DoDebug && g.DoDebug->Active() ? "True" : "False";
    inner["isformnotification"] = "true";
    inner["qoformnotifyid"] = ruleId;
    inner["datamode"] = sQoDataMode;
    inner["creator"] = StoreData->CreatedBy;
    inner["mailsub"] = sQoFormNotifyMailSub;
    inner["mailmsg"] = sQoFormNotifyMailMsg;
    inner["notifytitle"] = sQoFormNotifyTitle;
    inner["notifymsg"] = sQoFormNotifyContent;
    TJSONValue request = TJSONValue::object();
    request["scriptsapi"] = std::move(inner);
    request["varlist"] = TJSONValue{{"row", TJSONValue::object()}};
    const std::string text = JSONToString(request);
    Trace("uFormNotifications/Scripts RequestPayload " + text);
    Trace("uFormNotifications/PrepareScriptsAPIRequestPayload ends.");
    return text;
}

void TFormNotifications::PushSaveDataToQueue(const std::string& queueName, const std::string& request) {
    Trace("FormNotifications/PushSaveDataToQueue starts...");
    try {
        auto publisher = std::make_unique<TPublishToRMQ>(structdef);
        publisher->bIsPEGV2 = true;
        publisher->Parser = Parser;
        if (Parser) {
            publisher->sRMQ_APIURL = Parser->GetVarValue("QoRMQAPIURL");
            publisher->sScripts_APIURL = Parser->GetVarValue("QoScriptsAPIURL");
            publisher->sNotifyQueueName = queueName;
        }
        std::optional<TJSONValue> parsed = TryParseJSON(request);
        publisher->jsonPayloadRequest = parsed && parsed->is_object() ? std::move(*parsed) : TJSONValue();
        publisher->bScriptJobs = false;
        if (bAddPublishRMQObjtoList) {
            PublishMsgObjList.push_back(std::move(publisher));
        } else {
            publisher->PushMessageToRMQ(request, "0");
        }
    } catch (const std::exception& e) {
        Trace(std::string("FormNotifications/Error in PushSaveDataToQueue : ") + e.what());
        Log("PushSaveDataToQueue", e.what());
    }
    Trace("FormNotifications/PushSaveDataToQueue ends.");
}

void TFormNotifications::PushMessagesToRMQ() {
    Trace("PushMessagesToRMQ starts...");
    if (!bAddPublishRMQObjtoList) {
        Trace("PushMessagesToRMQ/Messages processed already.");
        return;
    }
    try {
        for (auto& p : PublishMsgObjList) {
            if (!p->jsonPayloadRequest.is_object()) {
                Trace("PushMessagesToRMQ/Invalid request found.");
                continue;
            }
            const std::string text = JSONToString(p->jsonPayloadRequest);
            Trace("Processing request " + text);
            p->PushMessageToRMQ(text, "0");
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in PushMessagesToRMQ :") + e.what());
        Log("PushMessagesToRMQ", e.what());
    }
    // Sent once: a later push on the same controller (the next record of a list) sends only its own.
    PublishMsgObjList.clear();
    Trace("PushMessagesToRMQ ends.");
}
