/*
 * Runs HTTP requests on one reused libcurl handle and turns the outcome into a response or an
 * EHttpError. The request methods end in Perform, which resets the handle, builds the header list,
 * sets the options and runs the transfer. Meanwhile libcurl calls OnHeader and OnBody, which fill
 * a Transfer on Perform's stack. The outcome is judged as write failure, then libcurl error, then
 * status outside 2xx, and OnExchange sees it before that error is thrown. Headers and credentials
 * stay in the client between requests. Two threads must not use one client at the same time, since
 * they would share its handle.
 */
#include "platform/Http.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

#include "platform/CodePage.h"
#include "platform/ScopeExit.h"

namespace platform {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 sequences pass unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Cuts spaces and control characters (bytes up to 0x20) from both ends. The unsigned casts matter:
// where char is signed, a UTF-8 byte such as 0xC3 would be negative and would be cut too. Text of
// blanks alone gives an empty string.
std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

// curl_global_init has to run before other libcurl use and may not be thread-safe, so clients
// constructed in several threads at once go through call_once.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Sorts libcurl's codes into the kinds callers can tell apart. Whatever is not listed, such as a
// failed name lookup, a refused connection or too many redirects, counts as Transport.
THttpFailure Classify(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return THttpFailure::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return THttpFailure::Tls;
        default:
            return THttpFailure::Transport;
    }
}

// The name is trimmed and compared ignoring case, so "authorization : x" is recognised as well.
bool IsAuthorizationLine(const std::string& line) {
    size_t colon = line.find(':');
    return colon != std::string::npos && SameName(TrimBlanks(line.substr(0, colon)), "Authorization");
}

std::string MaskedLine(const std::string& line) {
    if (!IsAuthorizationLine(line)) return line;
    // The colon is known to exist here, since IsAuthorizationLine found it. "Authorization:Bearer
    // abc" becomes "Authorization: ********", which hides the scheme along with the token.
    return line.substr(0, line.find(':') + 1) + " " + kMaskedValue;
}

// State one transfer shares with the libcurl callbacks.
struct Transfer {
    THttpResponse response;
    std::FILE* target = nullptr;
    const std::string* targetPath = nullptr;                            // the file's name, for messages
    const std::function<void(const char*, size_t)>* onBytes = nullptr;  // also told the file's bytes
    bool writeFailed = false;
    int writeError = 0;  // errno of the failed write
};

// libcurl calls this once for each header line, including status lines and the empty line that
// ends the headers. The data is not zero-terminated, hence the copy by length.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response begins (after a redirect or an interim answer).
        t->response.StatusLine = line;
        // Dropping the earlier headers keeps those of a redirect answer from mixing with the final
        // ones.
        t->response.Headers.clear();
        size_t blank = line.find(' ');
        // For "HTTP/1.1 200 OK" the blank is at 8, and atoi reads "200" and stops at the next
        // blank. A line without a blank gives 0, which Perform treats as a failed status.
        t->response.StatusCode = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
    } else if (!line.empty()) {
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            t->response.Headers.push_back(
                {TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1))});
    }
    // Any other return value would make libcurl abort the transfer.
    return size * count;
}

// Relies on OnHeader having stored the status already, as headers arrive before the body. Without
// a target the bytes are collected whatever the status, so OnExchange can show an error body.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    bool success = t->response.StatusCode >= 200 && t->response.StatusCode < 300;
    if (t->target) {
        // Claiming the bytes as consumed lets the transfer finish normally, so Perform reports the
        // status and not a write error.
        if (!success) return n;  // an error body does not belong in the file
        // The flush is checked too: a full disk may refuse only the buffered bytes.
        if (std::fwrite(data, 1, n, t->target) != n || std::fflush(t->target) != 0) {
            t->writeFailed = true;
            // Taken at once, before another library call can change errno.
            t->writeError = errno;
            // A count other than n stops the transfer with CURLE_WRITE_ERROR; Perform looks at
            // writeFailed first to give the real reason.
            return 0;
        }
        // The pointer may lead to an empty function, as in a Download without onBytes, so both are
        // tested. The call comes after the flush, so onBytes gets only bytes that were written.
        if (t->onBytes && *t->onBytes) (*t->onBytes)(data, n);
        return n;
    }
    t->response.Body.append(data, n);
    return n;
}

// Owns the libcurl list and keeps the same lines as strings for OnExchange. It must outlive the
// transfer, because CURLOPT_HTTPHEADER stores the pointer and does not copy the list.
class HeaderList {
public:
    ~HeaderList() { curl_slist_free_all(list_); }
    void Add(const std::string& line) {
        list_ = curl_slist_append(list_, line.c_str());
        lines_.push_back(line);
    }
    curl_slist* Get() const { return list_; }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    curl_slist* list_ = nullptr;
    std::vector<std::string> lines_;
};

bool IsUrlChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating zero of the set, so a zero byte has to be ruled out
    // separately.
    return std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr && c != 0;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Keeps existing escapes and encodes the rest byte by byte: "a b%20%zz" becomes "a%20b%20%25zz",
// since "%zz" is no escape. Two bytes must follow a "%" before they are tested, so a "%" at the
// end becomes "%25". A second pass changes nothing.
std::string Encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsUrlChar(c) || (c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

// An empty result can mean an absent header or one with an empty value.
std::string THttpResponse::Header(const std::string& name) const {
    for (const auto& h : Headers)
        if (SameName(h.Name, name)) return h.Value;
    return "";
}

std::string THttpResponse::Charset() const {
    std::string type = Header("Content-Type");
    std::string lower = Lower(type);
    size_t pos = lower.find("charset=");
    if (pos == std::string::npos) return "";
    // Skips the 8 characters of "charset=". With the type text/html; charset="UTF-8"; x=y the
    // value is cut at the semicolon, trimmed and freed of its quotes, giving utf-8.
    std::string value = lower.substr(pos + 8);
    size_t end = value.find(';');
    if (end != std::string::npos) value.resize(end);
    value = TrimBlanks(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string THttpResponse::BodyAsUtf8() const {
    std::string charset = Charset();
    if (charset.empty() || charset == "utf-8" || charset == "utf8") return Body;
    try {
        return CodePageToUtf8(Body, charset);
    } catch (const Exception&) {
        return Body;  // a charset the converter does not know: the bytes as they came
    }
}

// Decodes first and splits afterwards, since in UTF-16 a line break is not a single byte. An empty
// body gives an empty text, not one empty line.
std::string THttpResponse::BodyAsLines() const {
    std::string text;
    if (Body.rfind("\xEF\xBB\xBF", 0) == 0)
        text = DecodeText(Body, TTextEncoding::Utf8);
    else if (Body.rfind("\xFF\xFE", 0) == 0)
        text = DecodeText(Body, TTextEncoding::Utf16LE);
    else if (Body.rfind("\xFE\xFF", 0) == 0)
        text = DecodeText(Body, TTextEncoding::Utf16BE);
    else
        text = AnsiToUtf8(Body);
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            out += text.substr(i) + "\r\n";
            break;
        }
        out += text.substr(i, end - i) + "\r\n";
        // CR LF is one break, while a lone CR or LF also ends a line. For "a\r\nb", end is 1 and i
        // moves to 3; "b" then gets its own CR LF above.
        i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return out;
}

std::string THttpResponse::BodyFromAnsi() const {
    return AnsiToUtf8(Body);
}

// Owns the client's curl handle.
struct THttpClient::Session {
    Session() : handle(curl_easy_init()) {}
    ~Session() {
        if (handle) curl_easy_cleanup(handle);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    CURL* handle;
};

// No handle is made here; Perform creates it at the first request.
THttpClient::THttpClient() {
    GlobalInit();
}
// Defaulted here and not in the header, because unique_ptr needs the complete Session to destroy
// it.
THttpClient::~THttpClient() = default;
THttpClient::THttpClient(THttpClient&&) noexcept = default;
THttpClient& THttpClient::operator=(THttpClient&&) noexcept = default;

// Appends without replacing: a second line of the same name is sent beside the first. To change a
// bearer token, call ClearHeaders first and add the other headers again.
void THttpClient::AddHeader(const std::string& name, const std::string& value) {
    // A line break would let the text add header lines or a body of its own.
    if ((name + value).find_first_of("\r\n") != std::string::npos)
        throw EHttpError("Line breaks are not allowed in HTTP headers", THttpFailure::Transport, 0, 0);
    headers_.push_back(name + ":" + value);
}

void THttpClient::SetBearerToken(const std::string& token) {
    AddHeader("Authorization", "Bearer " + token);
}

// The credentials are kept apart from headers_ and handed to libcurl as options. They therefore
// survive ClearHeaders and do not appear among the request headers given to OnExchange.
void THttpClient::SetBasicAuth(const std::string& user, const std::string& password) {
    if ((user + password).find_first_of("\r\n") != std::string::npos)
        throw EHttpError("Line breaks are not allowed in HTTP credentials", THttpFailure::Transport, 0, 0);
    basicAuth_ = true;
    user_ = user;
    password_ = password;
}

void THttpClient::ClearHeaders() {
    headers_.clear();
}

THttpResponse THttpClient::Get(const std::string& url) {
    return Perform("GET", url, nullptr, {});
}
THttpResponse THttpClient::Put(const std::string& url, const std::string& body) {
    return Perform("PUT", url, &body, {});
}
THttpResponse THttpClient::Post(const std::string& url, const std::string& body) {
    return Perform("POST", url, &body, {});
}
THttpResponse THttpClient::Patch(const std::string& url, const std::string& body) {
    return Perform("PATCH", url, &body, {});
}
THttpResponse THttpClient::Request(const std::string& method, const std::string& url, const std::string& body,
                                   bool hasBody) {
    return Perform(method, url, hasBody ? &body : nullptr, {});
}

THttpResponse THttpClient::Download(const std::string& url, const std::string& filePath) {
    return Download(url, filePath, {});
}

THttpResponse THttpClient::Download(const std::string& url, const std::string& filePath,
                                    const std::function<void(const char*, size_t)>& onBytes) {
    // Opened before the request, so an existing file is emptied even when the connection then
    // fails.
    std::FILE* file = std::fopen(filePath.c_str(), "wb");
    if (!file) throw EInOutError("Cannot create file \"" + filePath + "\". " + std::strerror(errno));
    THttpResponse response;
    {
        // Closes the file when Perform throws. On success the guard is released and the block
        // left, so that the fclose below is the only one and its result can be checked.
        ScopeExit closeFile([file] { std::fclose(file); });  // unless closed below, where its failure counts
        response = Perform("GET", url, nullptr, {file, &filePath, &onBytes});
        closeFile.Release();
    }
    if (std::fclose(file) != 0)
        throw EInOutError("Cannot write file \"" + filePath + "\". " + std::strerror(errno));
    return response;
}

THttpResponse THttpClient::Perform(const std::string& method, const std::string& url, const std::string* body,
                                   Target target) {
    // One handle for the client's requests: its open connection is used again. Each request starts from
    // the library's defaults.
    if (!session_ || !session_->handle) session_ = std::make_unique<Session>();
    CURL* h = session_->handle;
    if (!h)
        throw EHttpError("Unable to create an HTTP session", THttpFailure::Transport, CURLE_FAILED_INIT, 0);
    // Clears the options of the previous request but keeps open connections, so each setting has
    // to be applied again below.
    curl_easy_reset(h);

    Transfer transfer;
    transfer.target = target.file;
    transfer.targetPath = target.path;
    transfer.onBytes = target.onBytes;
    char errorText[CURL_ERROR_SIZE] = {0};

    // Request headers: the settings first, then the custom lines, which win over settings of the
    // same name.
    auto hasCustom = [this](const char* name) {
        for (const auto& line : headers_) {
            size_t colon = line.find(':');
            if (colon != std::string::npos && SameName(TrimBlanks(line.substr(0, colon)), name)) return true;
        }
        return false;
    };
    HeaderList headers;
    if (!Accept.empty() && !hasCustom("Accept")) headers.Add("Accept: " + Accept);
    if (!CacheControl.empty() && !hasCustom("Cache-Control")) headers.Add("Cache-Control: " + CacheControl);
    if (body && !hasCustom("Content-Type")) {
        // The type "application/json" with charset "utf-8" gives "Content-Type: application/json;
        // charset=utf-8". A name with nothing after the colon tells libcurl to leave out its own
        // header, which "Expect:" below relies on too.
        if (!ContentType.empty())
            headers.Add("Content-Type: " + ContentType + (Charset.empty() ? "" : "; charset=" + Charset));
        else
            headers.Add("Content-Type:");  // no library default content type
    }
    for (const auto& line : headers_) headers.Add(line);
    if (body) headers.Add("Expect:");  // send the body at once, without waiting for "100 Continue"

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for time-outs, which would be unsuitable in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Other schemes, such as file, are refused both in the given URL and in a redirect.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // This sets the lowest version accepted; newer ones may still be negotiated.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CAFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, CAFile.c_str());
    // Set even when empty: left unset, libcurl would take a proxy from the environment variables.
    curl_easy_setopt(h, CURLOPT_PROXY, Proxy.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, FollowRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, MaxRedirects);
    if (ConnectTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    if (ReadTimeoutMs > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT,
                         LowSpeedBytesPerSecond > 0 ? LowSpeedBytesPerSecond : 1L);
        // libcurl counts whole seconds here, so the time is rounded up: 1500 ms gives 2. Rounding
        // down would turn 500 ms into 0, which switches the check off.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (ReadTimeoutMs + 999) / 1000);
    }
    if (TotalTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, TotalTimeoutMs);
    if (!UserAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent.c_str());
    if (basicAuth_) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, user_.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password_.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.Get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    if (method == "GET" && !body) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST" && body) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
        // This changes only the verb. The kind of transfer comes from other options: HEAD needs
        // NOBODY, or libcurl would wait for a body, and a PUT or PATCH body is sent through
        // POSTFIELDS below.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    }
    if (body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
        // The explicit size lets the body contain zero bytes. POSTFIELDS does not copy, so the
        // caller's string has to stay unchanged until the transfer ends.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }

    CURLcode code = curl_easy_perform(h);
    char* effective = nullptr;
    // The text belongs to the handle, so it is copied before the reset. After redirects it is the
    // last URL used.
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        transfer.response.EffectiveUrl = effective;
    curl_easy_reset(h);  // the handle keeps no pointer to this call's buffers; the connection stays

    std::string error;
    THttpFailure kind = THttpFailure::Transport;
    if (transfer.writeFailed) {
        error = "Error writing the downloaded data" +
                (transfer.targetPath ? " to \"" + *transfer.targetPath + "\"" : std::string()) + ": " +
                std::strerror(transfer.writeError ? transfer.writeError : EIO);
    } else if (code != CURLE_OK) {
        // libcurl does not fill the buffer for every failure; the general text for the code stands
        // in then.
        error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        kind = Classify(code);
    } else if (transfer.response.StatusCode < 200 || transfer.response.StatusCode >= 300) {
        error = transfer.response.StatusLine;
        kind = THttpFailure::Status;
    }

    // Called before the throw, so failures are reported too. For a status failure this is where
    // the response body can still be read, as the exception carries just the message and codes.
    // The request headers are those built above, without the ones libcurl adds itself, such as
    // Host.
    if (OnExchange) {
        THttpExchange exchange;
        exchange.Method = method;
        exchange.Url = url;
        for (const auto& line : headers.Lines()) exchange.RequestHeaders.push_back(MaskedLine(line));
        if (body) exchange.RequestBody = *body;
        exchange.StatusCode = transfer.response.StatusCode;
        exchange.StatusLine = transfer.response.StatusLine;
        exchange.ResponseHeaders = transfer.response.Headers;
        exchange.ResponseBody = transfer.response.Body;
        exchange.Error = error;
        OnExchange(exchange);
    }
    // An empty error text stands for success. The status code is passed with every kind of
    // failure: a transfer that breaks off after "HTTP/1.1 200 OK" is raised as Transport with
    // status 200.
    if (!error.empty())
        throw EHttpError(error, kind, kind == THttpFailure::Status ? 0 : static_cast<int>(code),
                         transfer.response.StatusCode);
    return transfer.response;
}

std::string UrlEncode(const std::string& url) {
    return Encode(url);
}

// Separators inside a value are not told apart from those between parameters. A value holding "&"
// or "#" must arrive with them already escaped, for example as "%26", which is kept.
std::string ParamsEncode(const std::string& params) {
    return Encode(params);
}

}  // namespace platform
