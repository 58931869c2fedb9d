// Push notifications to the registered mobile devices of users, and the mail-settings test.
#include "actions/uDoCoreAction.h"

#include <cstdlib>
#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Hash.h"
#include "platform/Mail.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uXSMTP.h"

using namespace platform;

namespace {

const char* const kDefaultPushSendUrl = "https://fcm.googleapis.com/fcm/send";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The push service's send endpoint: QO_PUSH_SEND_URL, by default the legacy HTTP endpoint.
std::string PushSendUrl() {
    const std::string url = Trim(Env("QO_PUSH_SEND_URL"));
    return url.empty() ? kDefaultPushSendUrl : url;
}

// The installation's push server key (QO_PUSH_SERVER_KEY); never written anywhere.
std::string PushServerKey() {
    const std::string key = Trim(Env("QO_PUSH_SERVER_KEY"));
    if (key.empty()) throw Exception("The push server key is not set (QO_PUSH_SERVER_KEY).");
    return key;
}

// A count of the push service's answer: an integer value, 0 otherwise.
long long AnswerCount(const TJSONValue& answer, const char* name) {
    const TJSONValue* v = FindPair(answer, name);
    if (!v || !v->is_number_integer()) return 0;
    return v->get<long long>();
}

// A dataset of the session, closed when it goes: the type owns the dataset, more than a clean-up.
struct Query {
    explicit Query(TQoProvider& qop) : d(qop.dbm->GetXDS(nullptr)) { d->setbuffered(true); }
    ~Query() {
        try {
            d->close();
        } catch (const std::exception&) {
            // a dataset that cannot close is released all the same
        }
    }
    TXDS* operator->() { return d.get(); }
    std::unique_ptr<TXDS> d;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Push notifications

std::string TDoCoreAction::Notify(const std::string& NotifyTo, const std::string& NotifyTitle,
                                  const std::string& NotifyText, const std::string& OnClickData) {
    TGeneralFunctions& g = *qop->dbm->gf;
    std::string result;
    try {
        if (Trim(NotifyTo).empty()) throw Exception("Username not specified...!!!");
        std::string recipients = NotifyTo;
        if (recipients[0] == ':') recipients = CoreParser->GetVarValue(recipients.substr(1));
        TJSONValue body = TJSONValue::object();
        if (recipients.find(',') == std::string::npos)
            body["to"] = GetFireBaseID(recipients);
        else
            body["registration_ids"] = GetMultiUserArray(recipients);
        const std::string requestId = recipients + IntToStr(Random(1000));
        body["content_available"] = true;
        TJSONValue data = TJSONValue::object();
        data["notify_title"] = NotifyTitle;
        data["notify_body"] = NotifyText;
        if (!OnClickData.empty()) data["msg_onclick"] = OnClickJSON(OnClickData);
        data["project_details"] = TJSONValue::object();
        data["project_details"]["projectname"] = g.AppName;
        body["data"] = std::move(data);
        // The header list of the API call records the Authorization value masked.
        const std::string header = "Authorization=key=" + PushServerKey();
        result = CoreParser->ExecuteAPI(requestId, PushSendUrl(), "", "POST", "", header, JSONToString(body),
                                        "", "", "");
        createmsgnode(GetNotificationStatus(result));
        if (qop->dbm) g.PostResultToRedis(result);
    } catch (const std::exception& e) {
        Error_msg = e.what();
        if (breakonerror) {
            Error_msg.clear();
            throw;
        }
        const std::string message = Error_msg;
        Error_msg.clear();
        createmsgnode(message);
        Trace("Error in Notify - " + message);
        if (StartsStr("@error*", message)) return message;
        throw Exception(message);
    }
    return result;
}

std::string TDoCoreAction::DeviceQuery(const std::string& username) const {
    const TGeneralFunctions& g = *qop->dbm->gf;
    return "select firebase_id from qo_mobilenotify where " + g.SQLLower +
           "(username) = " + QuotedStr(LowerCase(username)) + " and " + g.SQLLower +
           "(projectname) = " + QuotedStr(LowerCase(g.AppName));
}

std::string TDoCoreAction::GetFireBaseID(const std::string& username) {
    std::string result;
    try {
        Query q(*qop);
        SetStatement(*q.d, DeviceQuery(username));
        q->open();
        if (!q->isempty()) result = q->fieldbyname("firebase_id").AsString();
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetFireBaseID - ") + e.what());
        result.clear();
    }
    return result;
}

TJSONValue TDoCoreAction::GetMultiUserArray(const std::string& users) {
    TJSONValue ids = TJSONValue::array();
    try {
        Query q(*qop);
        TStringList names;
        names.SetCommaText(users);
        for (int i = 0; i < names.Count(); ++i) {
            q->close();
            SetStatement(*q.d, DeviceQuery(names[i]));
            q->open();
            if (!q->isempty()) ids.push_back(q->fieldbyname("firebase_id").AsString());
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetMultiUserArray - ") + e.what());
    }
    return ids;
}

TJSONValue TDoCoreAction::OnClickJSON(const std::string& OnClickData) {
    TJSONValue click = TJSONValue::object();
    try {
        const std::string text = Trim(OnClickData);
        std::string type;
        if (StartsStr("transid", text))
            type = "t";
        else if (StartsStr("ivname", text))
            type = "i";
        else if (StartsStr("qopage_id", text))
            type = "p";
        else if (StartsStr("load", text))
            type = "h";
        if (type.empty()) return click;
        click["type"] = type;
        TStringList items;
        items.SetDelimiter('^');
        items.SetStrictDelimiter(false);
        items.SetDelimitedText(text);
        std::string value;
        for (int i = 0; i < items.Count(); ++i) {
            const std::string& item = items[i];
            const size_t eq = item.find('=');
            const std::string name = item.substr(0, eq);
            std::string v = eq == std::string::npos ? std::string() : item.substr(eq + 1);
            if (!v.empty() && v[0] == ':') v = CoreParser->GetVarValue(v.substr(1));
            value += (i ? "^" : "") + name + "~" + v;
        }
        click["value"] = value;
    } catch (const std::exception& e) {
        Trace(std::string("Error in OnClickJSON - ") + e.what());
    }
    return click;
}

std::string TDoCoreAction::GetNotificationStatus(const std::string& answer) {
    std::string result;
    if (answer.empty()) return result;
    try {
        const std::optional<TJSONValue> parsed = TryParseJSON(answer);
        if (parsed && parsed->is_object()) {
            if (FindPair(*parsed, "success")) {
                const long long sent = AnswerCount(*parsed, "success");
                if (sent > 0) result = std::to_string(sent) + " Notification sent successfully.";
            }
            if (FindPair(*parsed, "failure")) {
                const long long missed = AnswerCount(*parsed, "failure");
                if (missed > 0) result += " " + std::to_string(missed) + " Failed to send notification";
            }
        }
        if (result.empty()) result = "Failed to send notification";
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetNotificationStatus - ") + e.what());
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Mail-settings test

std::string TDoCoreAction::TestMailSettings(const std::string& host, const std::string& portno,
                                            const std::string& userid, const std::string& pwd,
                                            const std::string& IsValAuth, const std::string& mailfrom) {
    TGeneralFunctions& g = *qop->dbm->gf;
    std::string result;
    try {
        TSmtpSettings settings;
        settings.Host = Trim(host);
        settings.Port = portno.empty() ? "25" : IntToStr(StrToInt(portno));
        settings.TimeoutMs = 30000;
        ApplySmtpEnvironment(settings);
        const bool checkUser = IsValAuth == "true";
        if (!userid.empty() && !pwd.empty() && !checkUser) {
            settings.User = Trim(userid);
            settings.Password = Trim(pwd);
            if (PasswordRefusedWithoutTls(settings)) {
                Log("\\uDoCoreAction\\TestMailSettings - The SMTP password is not sent over a channel "
                    "without TLS");
                throw Exception("SMTP authentication failed.");
            }
        } else if (checkUser && !IsValidMailUser(userid, pwd)) {
            throw Exception("Invalid email/password.");
        }
        if (Trim(mailfrom).empty()) throw Exception("EmailId is not available for login user " + g.username);
        TMailMessage message;
        message.From = mailfrom;
        message.To = {mailfrom};
        message.Subject = "Test Mail";
        message.Body = "Test Mail";
        try {
            platform::SendMail(settings, message);
            result = "Test mail has been sent to " + mailfrom;
        } catch (const ESmtpError& e) {
            if (e.Kind() == TSmtpFailure::Authentication) throw Exception("SMTP authentication failed.");
            if (e.Kind() != TSmtpFailure::Rejected) throw;
            result = "Error in sending mail through SMTP.";
        }
    } catch (const std::exception& e) {
        result = std::string("Connection failed. : ") + e.what();
    }
    return result;
}

bool TDoCoreAction::IsValidMailUser(const std::string& email, const std::string& pwd) {
    const TGeneralFunctions& g = *qop->dbm->gf;
    Query q(*qop);
    SetStatement(*q.d, "select email, password from qousers where " + g.SQLLower +
                           "(email) = :emailid and password = :pwd ");
    q->AssignParam(0, LowerCase(email), "c");
    q->AssignParam(1, MD5Hex(pwd), "c");
    q->open();
    return !q->isempty();
}
