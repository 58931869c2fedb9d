// The API request and response rows, and the text routines that fill them.
#include "services/uAPILoggingImpl.h"

#include <sys/utsname.h>

#include <cstdio>
#include <memory>

#include "data/uDBManager.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "platform/Machine.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "services/MaskSecrets.h"

using namespace platform;

// ---------------------------------------------------------------------------------------------------
// Name and value lists

std::string THeaderList::Get(const std::string& name) const {
    // Names are compared without regard to case and the first match wins. A missing header and one
    // with an empty value both give an empty string, so callers cannot tell them apart.
    for (const auto& [n, v] : items)
        if (SameText(n, name)) return v;
    return {};
}

void THeaderList::Set(const std::string& name, const std::string& value) {
    // A known name gets the new value in its old place and keeps the spelling it was first added
    // with; only an unknown one is appended. Setting a header twice therefore leaves one line, and
    // the order of the lines stays stable.
    for (auto& [n, v] : items)
        if (SameText(n, name)) {
            v = value;
            return;
        }
    items.emplace_back(name, value);
}

// ---------------------------------------------------------------------------------------------------
// Text routines

namespace apilog {

std::string GetEndpointName(const std::string& url) {
    std::string s = StringReplace(url, "/", "\\", rfReplaceAll);
    const size_t q = s.find('?');
    if (q != std::string::npos) s.erase(q);
    const size_t slash = s.rfind('\\');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string FormatContentSize(const std::string& text) {
    // The size is counted in bytes, not characters, so text outside ASCII counts more than its
    // length on screen. 1023 bytes stay "1023 B", 1536 become "1.5 KB", and from 1024 KB on the
    // figure is in MB, the largest unit.
    const double n = static_cast<double>(text.size());
    if (n < 1024) return IntToStr(static_cast<int64_t>(n)) + " B";
    const double k = n / 1024;
    if (k < 1024) return FormatFloat("#,##0.#", k, FixedFormatSettings()) + " KB";
    return FormatFloat("#,##0.#", k / 1024, FixedFormatSettings()) + " MB";
}

std::string FormatDurationMs(long long ms) {
    // 999 gives "999 ms", 1500 gives "1.5 s" and 90000 gives "1.5 min". Minutes are the largest
    // unit, so two hours read "120.0 min".
    if (ms >= 1000) {
        const double s = ms / 1000.0;
        if (s < 60) return FormatFixed(s, 1) + " s";
        return FormatFixed(s / 60, 1) + " min";
    }
    return std::to_string(ms) + " ms";
}

std::string FormatDuration(TDateTime start, TDateTime end) {
    return FormatDurationMs(MilliSecondsBetween(start, end));
}

std::string AuthScheme(const std::string& value) {
    const std::string v = Trim(value);
    // Only the word before the first blank is kept: "Bearer abc" gives "Bearer". A value without a
    // blank gives an empty string, because it could be the credential itself and must not reach a
    // row.
    const size_t blank = v.find(' ');
    return blank == std::string::npos ? std::string() : v.substr(0, blank);
}

std::string GetRequestHeaders(const TWebRequest& request) {
    // This list decides what is logged and in which order: a request header that is not named here
    // never reaches the row. Authorization and Cookie are listed but are cut down below before
    // their line is built.
    static const char* const kNames[] = {"Accept",
                                         "Accept-Charset",
                                         "Accept-Encoding",
                                         "Accept-Language",
                                         "Authorization",
                                         "Cache-Control",
                                         "Connection",
                                         "Content-Length",
                                         "Content-Type",
                                         "Cookie",
                                         "Date",
                                         "Expect",
                                         "From",
                                         "Host",
                                         "If-Match",
                                         "If-Modified-Since",
                                         "If-None-Match",
                                         "If-Range",
                                         "If-Unmodified-Since",
                                         "Max-Forwards",
                                         "Pragma",
                                         "Referer",
                                         "User-Agent",
                                         "X-Client-App"};
    std::vector<std::string> lines;
    for (const char* name : kNames) {
        std::string value = request.Headers.Get(name);
        if (value.empty()) continue;
        // The credential is dropped here and only its scheme stays. When there is no scheme the
        // line is still written, with nothing after the colon, so the row shows that the header
        // was sent.
        if (SameText(name, "Authorization")) value = AuthScheme(value);
        if (SameText(name, "Cookie")) value = "***";
        lines.push_back(std::string(name) + ": " + value);
    }
    return JoinStrings(lines, "\r\n");
}

std::string GetClientApp(const TWebRequest& request) {
    // The first header with a value wins, so X-Client-App counts only for a client that sends
    // neither User-Agent nor Referer.
    for (const char* name : {"User-Agent", "Referer", "X-Client-App"}) {
        const std::string v = request.Headers.Get(name);
        if (!v.empty()) return v;
    }
    return "Unknown";
}

std::string GetRequestURL(const TWebRequest& request) {
    const bool https = request.ProtocolVersion == "HTTP/1.1" && StartsStr("https://", request.URL);
    return (https ? "https://" : "http://") + request.Host + request.URL + request.PathInfo;
}

std::string GetLocalIPv4() {
    return FirstIPv4Address();
}

std::string GetClientIP(const TWebRequest& request) {
    const std::string& remote = request.RemoteAddr;
    // A call from this machine arrives with a loopback address, which would mean nothing in a
    // table that several hosts may write; the machine's own IPv4 address stands in for it. When
    // none is found the loopback address is kept.
    if (remote == "127.0.0.1" || remote == "::1") {
        const std::string local = GetLocalIPv4();
        if (!local.empty()) return local;
    }
    return remote;
}

namespace {

std::string ApiNameOf(const TJSONValue& object) {
    const TJSONValue* v = FindPair(object, "apiname");
    // A string gives its bare characters, any other kind of value its JSON text, and a missing
    // pair an empty string, which GetAPIName takes as a sign to look further.
    return v && v->is_string() ? v->get<std::string>() : (v ? JSONValueText(*v) : std::string());
}

// Rule B: the apiname of the object held by the first pair.
std::string ApiNameOfFirstPair(const TJSONValue& object) {
    if (!object.is_object() || object.empty()) return {};
    const TJSONValue& first = object.begin().value();
    return first.is_object() ? ApiNameOf(first) : std::string();
}

}  // namespace

std::string GetAPIName(const std::string& text) {
    const std::optional<TJSONValue> parsed = TryParseJSON(text);
    if (!parsed || !parsed->is_object()) return {};
    const TJSONValue& object = *parsed;
    std::string name;
    const TJSONValue* params = FindPair(object, "_parameters");
    // With a "_parameters" array the name is sought inside its first element:
    // {"_parameters":[{"getdata":{"apiname":"Sales"}}]} gives "Sales". An "apiname" at the top
    // level is read only when there is no such array.
    if (params && params->is_array()) {
        if (!params->empty() && (*params)[0].is_object()) name = ApiNameOfFirstPair((*params)[0]);
    } else {
        name = ApiNameOf(object);
    }
    // The last resort is the object held by the first pair at the top level:
    // {"getdata":{"apiname":"Sales"}} gives "Sales". Text that is no JSON object has already
    // returned an empty name above.
    if (name.empty()) name = ApiNameOfFirstPair(object);
    return name;
}

bool IsValidJSON(const std::string& text) {
    return TryParseJSON(text).has_value();
}

std::string MergeJSONParts(const std::string& text) {
    // Either marker, together with the braces around it, becomes one comma, which joins
    // neighbouring objects into one: {"a":1}*$*{"b":2} gives {"a":1,"b":2}. This works on plain
    // text without parsing, so names that occur in both parts stay twice.
    return StringReplace(StringReplace(text, "}*$*{", ",", rfReplaceAll), "}#$#{", ",", rfReplaceAll);
}

std::string EscapeJSONText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // for control characters below; as unsigned values they are 128 or more and are copied
        // unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case 8:
                out += "\\b";
                break;
            case 9:
                out += "\\t";
                break;
            case 10:
                out += "\\n";
                break;
            case 12:
                out += "\\f";
                break;
            case 13:
                out += "\\r";
                break;
            case '/':
                out += "\\/";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 32) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

std::string FormatResponseText(const std::string& endpoint, const std::string& body) {
    // The order of the tests matters: a body that is already JSON is stored as it came, whatever
    // the endpoint. Only other text is treated by endpoint, and for "zantrojobsapi", in any case,
    // a blank body counts as success and anything else as a failure message.
    if (IsValidJSON(body)) return body;
    if (LowerCase(endpoint) != "zantrojobsapi") return body.empty() ? body : EscapeJSONText(body);
    if (Trim(body).empty()) return R"({"status":"success","msg":"Script executed successfully"})";
    return R"({"error":{"status":"failed","msg":")" + MergeJSONParts(body) + R"("}})";
}

std::string GetOutgoingContentType(const THttpExchange& http) {
    if (!http.ContentType.empty()) return http.ContentType;
    // The list is walked here instead of calling Get because names are trimmed before they are
    // compared: "Content-Type " with a trailing blank is found too. The exchange's own ContentType
    // goes before the custom header.
    for (const auto& [name, value] : http.CustomHeaders.items)
        if (SameText(Trim(name), "Content-Type")) return Trim(value);
    return {};
}

std::string GetOutgoingClientApp(const THttpExchange& http) {
    if (!http.UserAgent.empty()) return http.UserAgent;
    if (!http.Referer.empty()) return http.Referer;
    const std::string app = http.CustomHeaders.Get("X-Client-App");
    // The fallback is in lower case here, while GetClientApp writes "Unknown" for incoming calls;
    // a query over the SourceFrom column has to allow for both.
    return app.empty() ? "unknown" : app;
}

std::string GetURLParams(const std::string& url) {
    const size_t q = url.find('?');
    if (q == std::string::npos) return {};
    std::vector<std::string> items;
    std::string item;
    for (const char c : url.substr(q + 1)) {
        // Blanks and tabs end an item just as "&" does, and empty items are dropped: "?a=1&&b=2 c"
        // gives "a=1, b=2, c". Percent escapes are not decoded.
        if (c == '&' || c == ' ' || c == '\t') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item has no separator behind it, so it is added after the loop.
    if (!item.empty()) items.push_back(item);
    return JoinStrings(items, ", ");
}

std::string HttpDate(TDateTime utc) {
    // HTTP dates need English names whatever the locale of the process, hence the fixed tables.
    // The day table starts with Sunday and DayOfWeek counts from 1, so 1 is taken down to index 0.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y, m, d, h, n, s, ms;
    DecodeDateTime(utc, y, m, d, h, n, s, ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[DayOfWeek(utc) - 1], d,
                  kMonths[m - 1], y, h, n, s);
    return buf;
}

}  // namespace apilog

using namespace apilog;

// ---------------------------------------------------------------------------------------------------
// Rows

namespace {

std::string OsText() {
    utsname u{};
    if (::uname(&u) != 0) return "UnknownOS";
    int major = 0, minor = 0;
    // Only the two leading numbers of the kernel release are kept: "5.15.0-91-generic" on Linux
    // gives "Linux 5.15". A release that does not begin with two numbers joined by a dot gives
    // "UnknownOS".
    if (std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return "UnknownOS";
    return std::string(u.sysname) + " " + std::to_string(major) + "." + std::to_string(minor);
}

void AddServerHeaders(TWebResponse& response) {
    response.CustomHeaders.Set("Pragma", "dssession=" + NewGuidText() + ",dssessionexpires=1200000");
    const std::string host = ComputerName();
    response.CustomHeaders.Set("Server", (host.empty() ? "UnknownServer" : host) + "/1.0");
    response.CustomHeaders.Set("X-Powered-By", OsText());
    response.ContentType = "application/json";
    // HttpDate prints the time it is given and labels it GMT without converting, so the local time
    // must be turned into UTC first.
    response.CustomHeaders.Set("Date", HttpDate(LocalToUniversal(Now())));
}

// The database server's time read afresh, the session's kept value left as it was.
std::string FreshServerTime(TDBManager& dbm) {
    double now = 0;
    {
        // While the kept time is 0, GetServerDateTime has to read the clock of the database server
        // again. The inner block limits this to the one call, so the session's own value is back
        // before the text is made.
        Restore<double> fresh(dbm.ServerDateTime, 0);
        now = dbm.GetServerDateTime();
    }
    return DateTimeToStr(now);
}

// The error-log line and the trace of a row that could not be written.
void ReportRowError(TDBManager& dbm, const char* unitAndRoutine, const std::string& message) {
    TGeneralFunctions* gf = dbm.gf;
    if (!gf || !gf->DoDebug) return;
    // This runs inside the catch blocks of the row writers, so an exception from the log itself
    // must end here; otherwise it would reach the API call that was only being recorded.
    try {
        gf->DoDebug->Log(gf->Qop_logstr + unitAndRoutine + message);
        if (gf->DoDebug->Msg) gf->DoDebug->Msg(message);
    } catch (const std::exception&) {
    }
}

// Appends one row of submitted values to `table`; the dataset is freed whatever happens.
template <typename Fill>
void WriteRow(TDBManager& dbm, const char* table, Fill&& fill) {
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->Append(table);
    // The values are filled in between Append and Post. If `fill` raises, Post is skipped, the
    // unique_ptr frees the dataset and the exception goes on to the catch block of the calling
    // routine.
    fill(*x);
    x->Post();
    x->close();
}

std::string UserOf(const TDBManager& dbm) {
    return dbm.gf ? dbm.gf->username : std::string();
}

void Trace(TDBManager& dbm, const std::string& line) {
    // Each link is tested because a manager may come without general functions, without a debug
    // object or without a message handler; the line is then dropped silently.
    if (dbm.gf && dbm.gf->DoDebug && dbm.gf->DoDebug->Msg) dbm.gf->DoDebug->Msg(line);
}

std::string HeaderLines(const THeaderList& headers, const char* separator) {
    std::vector<std::string> lines;
    // Authorization is cut to its scheme here, so no caller can write the credential by way of
    // these lines. The separator is the caller's: "=" for the kept response headers, ": " for
    // outgoing requests.
    for (const auto& [name, value] : headers.items)
        lines.push_back(name + separator + (SameText(name, "Authorization") ? AuthScheme(value) : value));
    return JoinStrings(lines, "\r\n");
}

}  // namespace

void TAPILoggingHandler::SaveQoRequestDetails(TAPICallContext& call, const TWebRequest& Request,
                                              TWebResponse& Response) {
    try {
        call.RequestStartTime = Now();
        // The details of an earlier call on the same context are dropped first; otherwise a
        // failure halfway through would leave old values mixed with new ones.
        call.Details.items.clear();
        call.SetDetail("RequestID", NewGuidText());
        call.SetDetail("SourceFrom", GetClientApp(Request));
        call.SetDetail("SourceMachineIP", GetClientIP(Request));
        // Secrets are masked before the text enters the context, so what SaveRequestToDatabase
        // later reads from it has been through MaskSecrets already.
        call.SetDetail("RequestString", MaskSecrets(Request.Content));
        call.SetDetail("Headers", MaskSecrets(GetRequestHeaders(Request)));
        call.SetDetail("Params", MaskSecrets(Request.Query));
        call.SetDetail("Authz", AuthScheme(Request.Headers.Get("Authorization")));
        call.SetDetail("Host", Request.Host);
        const std::string url = GetRequestURL(Request);
        call.SetDetail("URL", MaskSecrets(url));
        call.SetDetail("RequestMethod", Request.Method);
        call.SetDetail("AdditionalDetails", "");
        call.SetDetail("ContentType", Request.ContentType);
        // The size is taken from the content as it was received, not from the masked copy, whose
        // length can differ.
        call.SetDetail("ContentLength", FormatContentSize(Request.Content));
        call.SetDetail("requestReceivedTime", DateTimeToStr(call.RequestStartTime));
        call.SetDetail("Endpoint", GetEndpointName(url));
        call.SetDetail("APIName", GetAPIName(Request.Content));
        // The server headers must be set before the next line, which records them for the response
        // row. The content type is held in its own field and so does not appear among the recorded
        // lines.
        AddServerHeaders(Response);
        call.SetDetail("ResponseHeader", HeaderLines(Response.CustomHeaders, "="));
    } catch (const std::exception& e) {
        call.SetDetail("AdditionalDetails", std::string("Error in SaveQoRequestDetails ") + e.what());
    }
}

void TAPILoggingHandler::LogRequest(TAPICallContext& call, const TWebRequest* Request,
                                    TWebResponse* Response) {
    if (!Request || !Response) return;
    // Recording must not disturb the call, so whatever is raised ends here, including errors from
    // the handler inside SaveQoRequestDetails, which sets a detail itself.
    try {
        SaveQoRequestDetails(call, *Request, *Response);
    } catch (...) {
    }
}

void TAPILoggingHandler::PrepareServerResponse(TWebResponse* Response) {
    if (Response) Response->ContentType = "application/json";
}

void TAPILoggingHandler::SaveRequestToDatabase(TAPICallContext& call, TDBManager* dbm) {
    if (!dbm) return;
    // Empty details mean that LogRequest has not run for this context, or was given a null request
    // or response. No row is written then, just a trace line.
    if (call.Details.items.empty()) {
        Trace(*dbm, "SaveRequestToDatabase/ No data found in the WebRequest.");
        return;
    }
    try {
        // The id drawn in SaveQoRequestDetails is the link between the two tables:
        // SaveResponseToDatabase reads the same detail, so both rows carry it.
        call.sAPIRequestID = call.Detail("RequestID");
        WriteRow(*dbm, "QoRequest", [&](TXDS& row) {
            row.Submit("RequestID", call.sAPIRequestID, "c");
            // The stored time comes from the database server, not from the "requestReceivedTime"
            // detail, which is this host's clock. Rows written by several hosts can thus be
            // ordered by one clock.
            row.Submit("RequestReceivedTime", FreshServerTime(*dbm), "d");
            row.Submit("SourceFrom", call.Detail("SourceFrom"), "c");
            row.Submit("SourceMachineIP", call.Detail("SourceMachineIP"), "c");
            row.Submit("RequestString", call.Detail("RequestString"), "c");
            row.Submit("ContentType", call.Detail("ContentType"), "c");
            row.Submit("ContentLength", call.Detail("ContentLength"), "c");
            row.Submit("Headers", call.Detail("Headers"), "c");
            row.Submit("Params", call.Detail("Params"), "c");
            row.Submit("AuthZ", call.Detail("Authz"), "c");
            row.Submit("Host", call.Detail("Host"), "c");
            row.Submit("URL", call.Detail("URL"), "c");
            row.Submit("Endpoint", call.Detail("Endpoint"), "c");
            row.Submit("RequestMethod", UpperCase(call.Detail("RequestMethod")), "c");
            row.Submit("APIName", call.Detail("APIName"), "c");
            row.Submit("UserName", UserOf(*dbm), "c");
            row.Submit("AdditionalDetails", "", "c");
        });
    } catch (const std::exception& e) {
        ReportRowError(*dbm, "\\uAPILoggingImpl\\SaveRequestToDatabase - ", e.what());
    }
}

void TAPILoggingHandler::SaveResponseToDatabase(TAPICallContext& call, TDBManager* dbm,
                                                const std::string& ResponseBody,
                                                const std::string& ErrorMsg) {
    if (!dbm) return;
    try {
        call.RequestEndTime = Now();
        Trace(*dbm, "GetResponseStatus starts");
        const std::string status = "200";
        Trace(*dbm, "GetResponseStatus ends");
        const std::string endpoint = call.Detail("Endpoint");
        // The text is formatted first and masked last, so that the masking sees exactly what will
        // be stored. The size below is that of this stored text, which may differ from the size of
        // the body.
        const std::string stored = MaskSecrets(FormatResponseText(endpoint, ResponseBody));
        const std::string size = FormatContentSize(stored);
        call.sAPIRequestID = call.Detail("RequestID");
        WriteRow(*dbm, "QoResponse", [&](TXDS& row) {
            row.Submit("ResponseID", NewGuidText(), "c");
            row.Submit("ResponseSentTime", FreshServerTime(*dbm), "d");
            row.Submit("StatusCode", status, "n");
            row.Submit("ResponseString", stored, "c");
            row.Submit("ContentType", "application/json", "c");
            row.Submit("ContentLength", size, "c");
            row.Submit("Headers",
                       StringReplace(call.Detail("ResponseHeader") + "Content-Length=" + size, "=", ":",
                                     rfReplaceAll),
                       "c");
            // Both ends come from this host's clock, so a difference to the database server's
            // clock does not enter the duration. The start was set by SaveQoRequestDetails, which
            // must have run on the same context.
            row.Submit("ExecutionTime", FormatDuration(call.RequestStartTime, call.RequestEndTime), "c");
            row.Submit("ErrorDetails", MaskSecrets(ErrorMsg), "c");
            row.Submit("Endpoint", endpoint, "c");
            row.Submit("RequestMethod", UpperCase(call.Detail("RequestMethod")), "c");
            row.Submit("UserName", UserOf(*dbm), "c");
            row.Submit("AdditionalDetails", "", "c");
            row.Submit("RequestID", call.sAPIRequestID, "c");
        });
    } catch (const std::exception& e) {
        ReportRowError(*dbm, "\\uAPILoggingImpl\\SaveResponseToDatabase - ", e.what());
    }
}

void TAPILoggingHandler::SaveHTTPRequestToDatabase(TAPICallContext& call, TDBManager* dbm,
                                                   const THttpExchange* IdHTTP, const std::string& Method,
                                                   const std::string& RequestString) {
    if (!dbm) return;
    try {
        call.RequestStartTime = Now();
        // An outgoing request has no details to take an id from, so one is drawn here. The id and
        // start time stay in the context for SaveHTTPResponseToDatabase, which needs the same
        // context and must run after this.
        call.sAPIRequestID = NewGuidText();
        // Without an exchange an empty one stands in, so the row is still written, with "unknown"
        // as its source. `none` has to live as long as `http`, which may refer to it.
        const THttpExchange none;
        const THttpExchange& http = IdHTTP ? *IdHTTP : none;
        WriteRow(*dbm, "QoRequest", [&](TXDS& row) {
            row.Submit("RequestID", call.sAPIRequestID, "c");
            row.Submit("RequestReceivedTime", FreshServerTime(*dbm), "d");
            row.Submit("SourceFrom", GetOutgoingClientApp(http), "c");
            row.Submit("SourceMachineIP", GetLocalIPv4(), "c");
            // Only the stored text is masked; the length and the API name below are taken from the
            // request as it was sent.
            row.Submit("RequestString", MaskSecrets(RequestString), "c");
            row.Submit("ContentType", GetOutgoingContentType(http), "c");
            row.Submit("ContentLength", FormatContentSize(RequestString), "c");
            row.Submit("Headers", MaskSecrets(HeaderLines(http.CustomHeaders, ": ")), "c");
            row.Submit("Params", MaskSecrets(GetURLParams(http.URL)), "c");
            row.Submit("AuthZ", AuthScheme(http.CustomHeaders.Get("Authorization")), "c");
            row.Submit("Host", http.Host, "c");
            row.Submit("URL", MaskSecrets(http.URL), "c");
            row.Submit("Endpoint", GetEndpointName(http.URL), "c");
            row.Submit("RequestMethod", UpperCase(Method), "c");
            row.Submit("APIName", GetAPIName(RequestString), "c");
            row.Submit("UserName", UserOf(*dbm), "c");
            row.Submit("AdditionalDetails", "", "c");
        });
    } catch (const std::exception& e) {
        ReportRowError(*dbm, "\\uSorvoEval\\SaveHTTPRequestToDatabase - ", e.what());
    }
}

void TAPILoggingHandler::SaveHTTPResponseToDatabase(TAPICallContext& call, TDBManager* dbm,
                                                    const THttpExchange* IdHTTP,
                                                    const std::string& RequestMethod,
                                                    const std::string& ResponseBody,
                                                    const std::string& ErrorMsg) {
    if (!dbm) return;
    try {
        call.RequestEndTime = Now();
        const THttpExchange none;
        const THttpExchange& http = IdHTTP ? *IdHTTP : none;
        WriteRow(*dbm, "QoResponse", [&](TXDS& row) {
            row.Submit("ResponseID", NewGuidText(), "c");
            row.Submit("ResponseSentTime", FreshServerTime(*dbm), "d");
            // The code is the one the exchange holds, or the default of an empty exchange when
            // none was passed, so the row is written in either case.
            row.Submit("StatusCode", std::to_string(http.ResponseCode), "n");
            row.Submit("ResponseString", MaskSecrets(ResponseBody), "c");
            row.Submit("ContentType", http.ResponseContentType, "c");
            row.Submit("ContentLength", FormatContentSize(ResponseBody), "c");
            row.Submit("Headers", MaskSecrets(http.ResponseRawHeaders), "c");
            row.Submit("ExecutionTime", FormatDuration(call.RequestStartTime, call.RequestEndTime), "c");
            row.Submit("ErrorDetails", MaskSecrets(ErrorMsg), "c");
            row.Submit("Endpoint", GetEndpointName(http.URL), "c");
            row.Submit("RequestMethod", UpperCase(RequestMethod), "c");
            row.Submit("UserName", UserOf(*dbm), "c");
            row.Submit("AdditionalDetails", "", "c");
            // The id comes from the context field that SaveHTTPRequestToDatabase set, not from the
            // details, which describe the incoming call.
            row.Submit("RequestID", call.sAPIRequestID, "c");
        });
    } catch (const std::exception& e) {
        ReportRowError(*dbm, "\\uAPILoggingImpl\\SaveHTTPResponseToDatabase - ", e.what());
    }
}

std::shared_ptr<IWebAPILogHandler> GetAPILogHandler() {
    // The static is built once, at the first call, and C++ makes that safe when several threads
    // arrive together. One handler can serve them all because its routines keep the state of a
    // call in the TAPICallContext they are given.
    static const std::shared_ptr<IWebAPILogHandler> handler = std::make_shared<TAPILoggingHandler>();
    return handler;
}
