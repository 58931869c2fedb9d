#pragma once
// HTTP client over libcurl: GET, PUT, POST and PATCH over HTTP/1.1, TLS 1.2 or later with the peer's
// certificate and host name verified, redirects followed up to a bound, connect and read time-outs.
// A failure is raised as EHttpError, told apart as transport, TLS, time-out or status failure; a
// status outside 2xx is a failure whose message is the status line ("HTTP/1.1 400 Bad Request") and
// whose body is dropped.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace platform {

enum class THttpFailure { Transport, Tls, Timeout, Status };

class EHttpError : public Exception {
public:
    EHttpError(const std::string& message, THttpFailure kind, int curlCode, int statusCode)
        : Exception(message), kind_(kind), curlCode_(curlCode), statusCode_(statusCode) {}
    THttpFailure Kind() const { return kind_; }
    bool IsTlsFailure() const { return kind_ == THttpFailure::Tls; }
    int CurlCode() const { return curlCode_; }      // 0 for a status failure
    int StatusCode() const { return statusCode_; }  // 0 when no response arrived

private:
    THttpFailure kind_;
    int curlCode_;
    int statusCode_;
};

struct THttpHeader {
    std::string Name;
    std::string Value;
};

struct THttpResponse {
    int StatusCode = 0;
    std::string StatusLine;  // e.g. "HTTP/1.1 200 OK", of the last response after redirects
    std::vector<THttpHeader> Headers;
    std::string Body;  // bytes as received (empty for a download into a file)
    std::string EffectiveUrl;

    // Value of the first header of that name (compared ignoring case); empty when absent.
    std::string Header(const std::string& name) const;
    // The charset parameter of Content-Type, lower-cased; empty when none is given.
    std::string Charset() const;
    // The body converted to UTF-8 from the response's charset; unchanged when the charset is absent,
    // UTF-8 or unknown.
    std::string BodyAsUtf8() const;
    // The body read as lines: a byte-order mark selects the encoding, else the ANSI code page; every
    // line (the last one also without a line break) followed by CR LF.
    std::string BodyAsLines() const;
    // The body decoded in the ANSI code page.
    std::string BodyFromAnsi() const;
};

// One request and its outcome, for request loggers. The value of an Authorization header is masked.
struct THttpExchange {
    std::string Method;
    std::string Url;
    std::vector<std::string> RequestHeaders;  // header lines as sent by this client
    std::string RequestBody;
    int StatusCode = 0;
    std::string StatusLine;
    std::vector<THttpHeader> ResponseHeaders;
    std::string ResponseBody;
    std::string Error;  // failure message; empty on success
};

inline constexpr const char* kMaskedValue = "********";

// A client keeps its connection open between requests (to the same host and port it is used again),
// until the client is destroyed.
class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(THttpClient&&) noexcept;
    THttpClient& operator=(THttpClient&&) noexcept;

    // Settings; empty texts and zero numbers leave the library's behaviour.
    bool FollowRedirects = true;
    long MaxRedirects = 15;
    long ConnectTimeoutMs = 0;
    long ReadTimeoutMs =
        0;  // longest time the transfer may stay under LowSpeedBytesPerSecond (whole seconds)
    long LowSpeedBytesPerSecond = 1;  // the speed under which ReadTimeoutMs counts (1: no data at all)
    long TotalTimeoutMs = 0;          // longest time of one whole request; 0: none
    std::string CAFile;               // trusted certificates (PEM); empty: the system's store
    std::string Proxy;                // empty: connect directly, whatever the environment says
    std::string UserAgent;
    std::string Accept = "*/*";
    std::string ContentType;   // of request bodies; with Charset it becomes "type; charset=x"
    std::string Charset;       // e.g. "utf-8"
    std::string CacheControl;  // e.g. "no-cache"

    // A header line "name:value", sent exactly so (no blank is added after the colon). A name or
    // value holding a line break is refused (EHttpError).
    void AddHeader(const std::string& name, const std::string& value);
    // "Authorization: Bearer " + token; an empty token still sends "Bearer ".
    void SetBearerToken(const std::string& token);
    // Basic authentication, sent with the first request without waiting for a challenge.
    void SetBasicAuth(const std::string& user, const std::string& password);
    void ClearHeaders();
    const std::vector<std::string>& CustomHeaders() const { return headers_; }

    // Called after every request, successful or not.
    std::function<void(const THttpExchange&)> OnExchange;

    THttpResponse Get(const std::string& url);
    THttpResponse Put(const std::string& url, const std::string& body);
    THttpResponse Post(const std::string& url, const std::string& body);
    THttpResponse Patch(const std::string& url, const std::string& body);
    // Any method; the body is sent when hasBody is set.
    THttpResponse Request(const std::string& method, const std::string& url, const std::string& body,
                          bool hasBody);
    // GET straight into a file, created or truncated first. A failed download leaves in the file what
    // had arrived; a status failure writes nothing of the error body. EInOutError when the file
    // cannot be created.
    THttpResponse Download(const std::string& url, const std::string& filePath);
    // The same; every piece of the body written to the file is also handed to onBytes.
    THttpResponse Download(const std::string& url, const std::string& filePath,
                           const std::function<void(const char* data, size_t size)>& onBytes);

private:
    struct Target {
        std::FILE* file = nullptr;
        const std::string* path = nullptr;  // the file's name, for messages
        const std::function<void(const char*, size_t)>* onBytes = nullptr;
    };
    THttpResponse Perform(const std::string& method, const std::string& url, const std::string* body,
                          Target target);

    struct Session;  // the library's handle, with its open connection
    std::unique_ptr<Session> session_;

    std::vector<std::string> headers_;
    bool basicAuth_ = false;
    std::string user_;
    std::string password_;
};

// Percent-encodes a whole URL: bytes outside the URL alphabet (blanks, non-ASCII bytes, controls,
// and " < > \ ^ ` { | }) become %XX with upper-case hex digits; letters, digits, "-._~", the
// separators ":/?#[]@!$&'()*+,;=" and "%" followed by two hex digits stay, so an already encoded URL
// is unchanged.
std::string UrlEncode(const std::string& url);
// Encodes a query text "a=1&b=x y" by the same rule: "=" and "&" stay, a blank becomes %20, a "%"
// not starting an escape becomes %25.
std::string ParamsEncode(const std::string& params);

}  // namespace platform
