#pragma once
// The API logger: one row per web API request in QoRequest and one per response in QoResponse, tied by a
// request id. Incoming calls: the host hands the request and response to LogRequest when the request
// arrives; the session object writes the request row once connected and the response row at its close.
// Outgoing calls of the HTTP client: SaveHTTPRequestToDatabase before, SaveHTTPResponseToDatabase after
// the exchange. There is one logger per process (GetAPILogHandler); the request details, times and
// request id of an exchange live in a context that the caller owns (one per call), so calls that run at
// the same time never mix their rows. No operation raises an ordinary error: a row that cannot be written
// is traced and lost, and the call goes on. Secret values are masked (services/MaskSecrets.h) before
// anything is stored.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/DateTime.h"

class TDBManager;

// Name and value pairs (header lines, call details) in the order received or set; names compared without
// letter case; a value may span lines.
struct THeaderList {
    std::vector<std::pair<std::string, std::string>> items;
    std::string Get(const std::string& name) const;
    void Set(const std::string& name, const std::string& value);  // replaces the first of that name
};

// An incoming request as the web host fills it.
struct TWebRequest {
    std::string Method;  // "GET", "POST", ...
    std::string ProtocolVersion = "HTTP/1.1";
    std::string URL;       // the URL as received (path, or a whole "https://..." URL behind a proxy)
    std::string PathInfo;  // the path info after the URL's script part; often empty
    std::string Query;     // the query string without "?"
    std::string Host;
    std::string RemoteAddr;
    std::string ContentType;
    std::string Content;
    THeaderList Headers;
};

// The response the web host will send.
struct TWebResponse {
    int StatusCode = 200;
    std::string ContentType;
    std::string Content;
    THeaderList CustomHeaders;
};

// One outgoing exchange of the HTTP client, filled by the caller before and after the request.
struct THttpExchange {
    std::string URL;
    std::string Host;
    std::string ContentType;  // the request's content type; may also come as a custom header line
    std::string UserAgent, Referer;
    THeaderList CustomHeaders;  // the request's custom header lines
    int ResponseCode = 0;
    std::string ResponseContentType;
    std::string ResponseRawHeaders;  // the response's header lines as received
};

// The details of one exchange, its times and its request id.
struct TAPICallContext {
    THeaderList Details;
    platform::TDateTime RequestStartTime = 0;
    platform::TDateTime RequestEndTime = 0;
    std::string sAPIRequestID;

    std::string Detail(const std::string& name) const { return Details.Get(name); }
    void SetDetail(const std::string& name, const std::string& value) { Details.Set(name, value); }
};

class IWebAPILogHandler {
public:
    virtual ~IWebAPILogHandler() = default;
    virtual void LogRequest(TAPICallContext& call, const TWebRequest* Request, TWebResponse* Response) = 0;
    virtual void SaveRequestToDatabase(TAPICallContext& call, TDBManager* dbm) = 0;
    virtual void SaveResponseToDatabase(TAPICallContext& call, TDBManager* dbm,
                                        const std::string& ResponseBody, const std::string& ErrorMsg) = 0;
    virtual void PrepareServerResponse(TWebResponse* Response) = 0;
    virtual void SaveHTTPRequestToDatabase(TAPICallContext& call, TDBManager* dbm,
                                           const THttpExchange* IdHTTP, const std::string& Method,
                                           const std::string& RequestString) = 0;
    virtual void SaveHTTPResponseToDatabase(TAPICallContext& call, TDBManager* dbm,
                                            const THttpExchange* IdHTTP, const std::string& RequestMethod,
                                            const std::string& ResponseBody, const std::string& ErrorMsg) = 0;
};

class TAPILoggingHandler : public IWebAPILogHandler {
public:
    void LogRequest(TAPICallContext& call, const TWebRequest* Request, TWebResponse* Response) override;
    void SaveRequestToDatabase(TAPICallContext& call, TDBManager* dbm) override;
    void SaveResponseToDatabase(TAPICallContext& call, TDBManager* dbm, const std::string& ResponseBody,
                                const std::string& ErrorMsg) override;
    void PrepareServerResponse(TWebResponse* Response) override;
    void SaveHTTPRequestToDatabase(TAPICallContext& call, TDBManager* dbm, const THttpExchange* IdHTTP,
                                   const std::string& Method, const std::string& RequestString) override;
    void SaveHTTPResponseToDatabase(TAPICallContext& call, TDBManager* dbm, const THttpExchange* IdHTTP,
                                    const std::string& RequestMethod, const std::string& ResponseBody,
                                    const std::string& ErrorMsg) override;

private:
    void SaveQoRequestDetails(TAPICallContext& call, const TWebRequest& Request, TWebResponse& Response);
};

// The process-wide logger, made on first use.
std::shared_ptr<IWebAPILogHandler> GetAPILogHandler();

// ---- text routines of the logger
namespace apilog {
std::string GetEndpointName(const std::string& url);
std::string FormatContentSize(const std::string& text);
std::string FormatDuration(platform::TDateTime start, platform::TDateTime end);
std::string FormatDurationMs(long long ms);
std::string GetRequestHeaders(const TWebRequest& request);
std::string GetClientApp(const TWebRequest& request);
std::string GetRequestURL(const TWebRequest& request);
std::string GetLocalIPv4();
std::string GetClientIP(const TWebRequest& request);
std::string GetAPIName(const std::string& text);
bool IsValidJSON(const std::string& text);
std::string MergeJSONParts(const std::string& text);
std::string EscapeJSONText(const std::string& text);
std::string FormatResponseText(const std::string& endpoint, const std::string& body);
std::string GetOutgoingContentType(const THttpExchange& http);
std::string GetOutgoingClientApp(const THttpExchange& http);
std::string GetURLParams(const std::string& url);
// The scheme word of an Authorization value ("Basic abc" gives "Basic"; a value without a blank gives "").
std::string AuthScheme(const std::string& value);
// An HTTP date of a UTC time, with English names ("Tue, 05 Mar 2024 10:11:12 GMT").
std::string HttpDate(platform::TDateTime utc);
}  // namespace apilog
