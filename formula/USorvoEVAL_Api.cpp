// Web API calls: one GET, PUT, PATCH or POST per call over HTTP or HTTPS, recorded in QoAPIJobDetails.
#include "formula/USorvoEVAL.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Http.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

std::string TSorvoEVAL::DefaultAPICAFile;

namespace {

struct Item {
    std::string name, value;
    bool hasValue = false;
};

// Items split at commas only, each into name and value at its first "=".
std::vector<Item> SplitItems(const std::string& text) {
    std::vector<Item> items;
    if (text.empty()) return items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t eq = part.find('=');
        items.push_back(eq == std::string::npos ? Item{part, "", false}
                                                : Item{part.substr(0, eq), part.substr(eq + 1), true});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string JoinItems(const std::vector<Item>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ",";
        out += items[i].name;
        if (items[i].hasValue) out += "=" + items[i].value;
    }
    return out;
}

// Header items whose names suggest a secret.
bool SecretHeaderName(const std::string& name) {
    const std::string n = LowerCase(name);
    for (const char* word : {"auth", "token", "key", "secret", "cookie", "password"})
        if (n.find(word) != std::string::npos) return true;
    return false;
}

std::string MaskItems(const std::string& text, bool (*secret)(const std::string&)) {
    std::vector<Item> items = SplitItems(text);
    for (Item& i : items)
        if (i.hasValue && secret(Trim(i.name))) i.value = kMaskedValue;
    return JoinItems(items);
}

bool PasswordName(const std::string& name) {
    return SameText(name, "password");
}

// The start time as the server compares it, written to the second as the dataset layer stored it.
std::string DateLiteral(const std::string& kind, double dt) {
    if (IsMySqlDialect(kind)) return QuotedStr(FormatDateTime("yyyy-mm-dd hh:nn:ss", dt));
    if (kind == "ms sql")
        return "CONVERT(datetime, " + QuotedStr(FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", dt)) + ", 126)";
    if (kind == "access") return "#" + FormatDateTime("mm/dd/yyyy hh:nn:ss", dt) + "#";
    if (kind == "oracle")
        return "to_date(" + QuotedStr(FormatDateTime("dd/mm/yyyy hh:nn:ss", dt)) +
               ", 'dd/mm/yyyy hh24:mi:ss')";
    return "to_timestamp(" + QuotedStr(FormatDateTime("dd/mm/yyyy hh:nn:ss", dt)) +
           ", 'dd/mm/yyyy hh24:mi:ss')";
}

std::string ItemValue(const std::vector<Item>& items, const std::string& name) {
    for (const Item& i : items)
        if (SameText(i.name, name)) return i.value;
    return "";
}

}  // namespace

void TSorvoEVAL::SetAuthorization(THttpClient& client, const std::string& AuthStr) {
    Trace("Setting authorization properties");
    const std::vector<Item> items = SplitItems(AuthStr);
    const std::string kind = LowerCase(Trim(ItemValue(items, "Type")));
    if (kind == "basic auth") {
        Trace("Authorization type-" + kind);
        client.SetBasicAuth(ItemValue(items, "username"), ItemValue(items, "password"));
    }
    Trace("Setting authorization properties completed");
}

void TSorvoEVAL::CreateHttpComponent(THttpClient& client, const std::string& HeaderStr,
                                     const std::string& AuthStr) {
    Trace("Creating HTTP component");
    client.FollowRedirects = true;
    client.MaxRedirects = 15;
    client.CAFile = DefaultAPICAFile;
    client.Charset = "utf-8";
    client.CacheControl = "no-cache";
    client.Accept = "*/*";
    const std::string timeout = GetVarValue("Qop_RequestTimeOut");
    if (!timeout.empty()) {
        const int ms = StrToInt(timeout);
        client.ConnectTimeoutMs = ms;
        client.ReadTimeoutMs = ms;
    }
    if (!Trim(AuthStr).empty()) SetAuthorization(client, AuthStr);
    bool contentType = false;
    for (const Item& i : SplitItems(HeaderStr)) {
        if (SameText(i.name, "contenttype")) {
            client.AddHeader("Content-Type", i.value);
            contentType = true;
        } else if (SameText(i.name, "accept")) {
            client.Accept = i.value;
        } else {
            client.AddHeader(i.name, i.value);
            if (SameText(i.name, "Content-Type")) contentType = true;
        }
    }
    if (!contentType && client.ContentType.empty()) client.AddHeader("Content-Type", "application/json");
    client.UserAgent = "Zantro";
    Trace("Http component created");
}

std::string TSorvoEVAL::BuildBodyParams(THttpClient& client, const std::string& BodyParamStr) {
    TStringList items;
    items.SetDelimiter(',');
    items.SetStrictDelimiter(false);
    items.SetDelimitedText(BodyParamStr);
    std::string body;
    for (int i = 0; i < items.Count(); ++i) {
        const std::string& item = items[i];
        const size_t eq = item.find('=');
        if (SameText(item.substr(0, eq), "contenttype")) {
            client.ContentType = eq == std::string::npos ? "" : item.substr(eq + 1);
            continue;
        }
        body += "&" + item;
    }
    return body.empty() ? body : body.substr(1);
}

void TSorvoEVAL::StoreAPIDetails(const std::string& ReqId, const std::string& UrlStr,
                                 const std::string& ServiceName, const std::string& Method,
                                 const std::string& ParamStr, const std::string& HeaderStr,
                                 const std::string& ReqStr, const std::string& ScrptName,
                                 const std::string& BodyParamStr, const std::string& AuthStr) {
    try {
        TGeneralFunctions& g = gf();
        apiStartTime_ = dbm().GetServerDateTime();
        if (!qods) qods = dbm().GetXDS(nullptr);
        qods->close();
        qods->Append("QoAPIJobDetails");
        qods->Submit("jobid", ReqId, "c");
        qods->Submit("starttime", DateTimeToStr(apiStartTime_), "d");
        qods->Submit("requestid", ReqId, "c");
        qods->Submit("Sessionid", g.SessionId, "c");
        qods->Submit("username", g.username, "c");
        qods->Submit("context", "Web", "c");
        qods->Submit("Act_Script_Name", ScrptName, "c");
        qods->Submit("url", UrlStr, "c");
        qods->Submit("ServiceName", ServiceName, "c");
        qods->Submit("Method", Method, "c");
        qods->Submit("Params", ParamStr, "c");
        qods->Submit("BParams", BodyParamStr, "c");
        qods->Submit("Header", MaskItems(HeaderStr, SecretHeaderName), "c");
        qods->Submit("AuthStr", MaskItems(AuthStr, PasswordName), "c");
        // The request text may be a large message: it goes to the server as a bound parameter, not as a
        // literal inside the statement; the other values are written as the dataset writes them.
        qods->GenerateValueLists(true, false);
        const std::string insert = "insert into QoAPIJobDetails (" + qods->InsFields +
                                   "requeststr) values (" + qods->InsValues +
                                   (ReqStr.empty() ? "null" : ":requeststr") + ")";
        qods->ClearEdit();
        qods->SetSqlText(insert);
        if (!ReqStr.empty()) qods->AssignParam(0, ReqStr, "c");
        qods->execsql();
        apiRowStored_ = true;
    } catch (const Exception& x) {
        LogFailure("StoreAPIDetails", x.what());
        Trace(x.what());
    }
}

void TSorvoEVAL::UpdateResponse(const std::string& ReqId, const std::string& ResponseStr,
                                const std::string& Status) {
    if (!apiRowStored_) return;  // only the row this call inserted is written back
    try {
        TGeneralFunctions& g = gf();
        const std::string where =
            "requestid=" + QuotedStr(ReqId) + " and Sessionid=" + QuotedStr(g.SessionId) +
            " and starttime=" + DateLiteral(dbm().Connection->DbType, apiStartTime_) + " and endtime is null";
        qods->close();
        qods->Edit("QoAPIJobDetails", where);
        qods->Submit("responsestr", ResponseStr, "c");
        qods->Submit("status", Status, "c");
        qods->Submit("endtime", DateTimeToStr(dbm().GetServerDateTime()), "d");
        qods->Post();
    } catch (const Exception& x) {
        LogFailure("UpdateResponse", x.what());
        Trace(x.what());
    }
}

std::string TSorvoEVAL::ExecuteAPI(const std::string& ReqId, const std::string& UrlStr,
                                   const std::string& ServiceName, const std::string& ServiceMethod,
                                   const std::string& ParamStr, const std::string& HeaderStr,
                                   const std::string& ReqStr, const std::string& ScrptName,
                                   const std::string& BodyParamStr, const std::string& AuthStr) {
    Trace("ExecuteAPI started");
    const std::string method = LowerCase(ServiceMethod);
    std::string result, status, failure;
    bool failed = false;
    apiRowStored_ = false;
    try {
        THttpClient client;
        // The body items come first: a content type among them is the request's own, which the default
        // JSON header line would otherwise replace.
        std::string built;
        if (method != "get" && !BodyParamStr.empty()) built = BuildBodyParams(client, BodyParamStr);
        CreateHttpComponent(client, HeaderStr, AuthStr);
        StoreAPIDetails(ReqId, UrlStr, ServiceName, method, ParamStr, HeaderStr, ReqStr, ScrptName,
                        BodyParamStr, AuthStr);
        std::string target = UrlStr;
        if (!ParamStr.empty()) target += "?" + ParamsEncode(ParamStr);
        if (method == "get") {
            result = client.Get(target).BodyAsLines();
        } else {
            // The request text is sent as it is, without a copy: it may be a large message.
            const std::string& body = BodyParamStr.empty() ? ReqStr : built;
            const bool hasBody = !BodyParamStr.empty() || !ReqStr.empty();
            if (method == "put")
                result = client.Request("PUT", target, body, hasBody).BodyAsUtf8();
            else if (method == "patch")
                result = AnsiToUtf8(client.Request("PATCH", target, body, hasBody).Body);
            else
                result = client.Request("POST", target, body, hasBody).BodyAsUtf8();
        }
        status = "Success";
    } catch (const EHttpError& x) {
        failed = true;
        failure = x.StatusCode() == 400 ? "{Invalid request}" : x.what();
    } catch (const Exception& x) {
        failed = true;
        failure = x.what();
    }
    if (failed) {
        if (failure == "{HTTP/1.1 400 Bad Request}") failure = "{Invalid request}";
        result = failure;
        status = "Fail";
    }
    LastAPIFailed = failed;
    UpdateResponse(ReqId, result, status);
    Trace("ExecuteAPI completed");
    return result;
}
