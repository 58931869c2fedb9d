#include "platform/Mail.h"

#include <ctime>
#include <fstream>
#include <mutex>

#include <curl/curl.h>

#include "platform/Base64.h"
#include "platform/Concat.h"
#include "platform/Paths.h"

namespace platform {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsTlsCode(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Replies of the server as received, one line each, for the text of a refusal.
struct ReplyLog {
    std::vector<std::string> lines;
};

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* log = static_cast<ReplyLog*>(user);
    std::string text(data, size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) log->lines.push_back(line);
        start = end + 1;
    }
    return 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "5.1.1 " at the start of a reply text: class, subject and detail numbers.
size_t EnhancedCodeLength(const std::string& text) {
    size_t i = 0;
    if (i >= text.size() || (text[i] != '2' && text[i] != '4' && text[i] != '5')) return 0;
    ++i;
    for (int part = 0; part < 2; ++part) {
        if (i >= text.size() || text[i] != '.') return 0;
        ++i;
        size_t digits = 0;
        while (i < text.size() && IsDigit(text[i]) && digits < 3) ++i, ++digits;
        if (digits == 0) return 0;
    }
    if (i < text.size() && text[i] != ' ') return 0;
    return i;
}

struct Reply {
    int code = 0;
    std::string text;
    std::string enhanced;
};

Reply ParseReply(const std::vector<std::string>& lines, size_t first, size_t last) {
    Reply reply;
    for (size_t i = first; i < last; ++i) {
        const std::string& line = lines[i];
        reply.code = std::stoi(line.substr(0, 3));
        std::string text = line.size() > 4 ? line.substr(4) : "";
        size_t n = EnhancedCodeLength(text);
        if (n > 0) {
            reply.enhanced = text.substr(0, n);
            text = n < text.size() ? text.substr(n + 1) : "";
        }
        reply.text += (reply.text.empty() ? "" : "\r\n") + text;
    }
    return reply;
}

// The last refusal (code 400 or above) the server gave: its code, its text lines joined by CR LF
// without the codes, and its enhanced status code. The replies after it (to QUIT) do not count.
Reply LastRefusal(const std::vector<std::string>& lines) {
    Reply refusal;
    size_t first = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) {
            first = i + 1;
            continue;
        }
        bool continued = line.size() >= 4 && line[3] == '-';
        if (continued) continue;
        Reply reply = ParseReply(lines, first, i + 1);
        if (reply.code >= 400) refusal = reply;
        first = i + 1;
    }
    return refusal;
}

std::string RfcDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasUnsafeHeaderChars(const std::string& text) {
    return text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
}

}  // namespace

TSmtpTls SmtpTlsForPort(const std::string& port) {
    if (port == "465") return TSmtpTls::Implicit;
    if (port == "587") return TSmtpTls::StartTls;
    return TSmtpTls::None;
}

std::string MailAddressOf(const std::string& text) {
    size_t open = text.rfind('<');
    size_t close = text.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return text.substr(open + 1, close - open - 1);
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return text.substr(b, e - b);
}

std::string EncodeMailHeader(const std::string& text) {
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) return "=?UTF-8?B?" + EncodeBase64(text) + "?=";
    }
    return text;
}

void SendMail(const TSmtpSettings& settings, const TMailMessage& message) {
    GlobalInit();
    // Header texts with line breaks could add headers or commands of their own.
    for (const std::string* h : {&message.From, &message.Subject})
        if (HasUnsafeHeaderChars(*h))
            throw ESmtpError("Line breaks are not allowed in mail headers", TSmtpFailure::Rejected, 0, "");
    for (const auto* list : {&message.To, &message.Cc, &message.Bcc})
        for (const auto& a : *list)
            if (HasUnsafeHeaderChars(a))
                throw ESmtpError("Line breaks are not allowed in mail addresses", TSmtpFailure::Rejected, 0,
                                 "");
    for (const auto& path : message.Attachments) {
        std::ifstream probe(NativePath(path), std::ios::binary);
        if (!probe) throw EInOutError("Cannot open file \"" + path + "\".");
    }

    std::string port = settings.Port.empty() ? "25" : settings.Port;
    const TSmtpTls tls = settings.Tls == TSmtpTls::ByPort ? SmtpTlsForPort(port) : settings.Tls;
    const bool credentials = !settings.User.empty() && !settings.Password.empty();
    bool implicitTls = tls == TSmtpTls::Implicit;
    std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + settings.Host + ":" + port;

    CURL* h = curl_easy_init();
    if (!h) throw ESmtpError("Unable to create an SMTP session", TSmtpFailure::Transport, 0, "");
    curl_slist* recipients = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    ReplyLog replies;
    char errorText[CURL_ERROR_SIZE] = {0};
    CURLcode code;
    {
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.CAFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings.CAFile.c_str());
        // STARTTLS when offered; a password is never sent on a channel that stayed plain.
        if (tls == TSmtpTls::StartTls)
            curl_easy_setopt(h, CURLOPT_USE_SSL,
                             static_cast<long>(credentials ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        if (settings.TimeoutMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, settings.TimeoutMs);
        if (credentials) {
            curl_easy_setopt(h, CURLOPT_USERNAME, settings.User.c_str());
            curl_easy_setopt(h, CURLOPT_PASSWORD, settings.Password.c_str());
        }
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // the debug callback collects the server's replies
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, &replies);

        std::string from = platform::Concat("<", MailAddressOf(message.From), ">");
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
        for (const auto* list : {&message.To, &message.Cc, &message.Bcc})
            for (const auto& a : *list)
                recipients =
                    curl_slist_append(recipients, platform::Concat("<", MailAddressOf(a), ">").c_str());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients);

        headers = curl_slist_append(headers, ("Date: " + RfcDate()).c_str());
        headers = curl_slist_append(headers, ("From: " + message.From).c_str());
        if (!message.To.empty()) headers = curl_slist_append(headers, ("To: " + Join(message.To)).c_str());
        if (!message.Cc.empty()) headers = curl_slist_append(headers, ("Cc: " + Join(message.Cc)).c_str());
        headers = curl_slist_append(headers, ("Subject: " + EncodeMailHeader(message.Subject)).c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

        mime = curl_mime_init(h);
        curl_mimepart* text = curl_mime_addpart(mime);
        curl_mime_data(text, message.Body.data(), message.Body.size());
        curl_mime_type(text, message.BodyIsHtml ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8");
        curl_mime_encoder(text, "quoted-printable");
        for (const auto& path : message.Attachments) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_filedata(part, NativePath(path).c_str());
            curl_mime_filename(part, BaseName(path).c_str());
            curl_mime_type(part, "application/octet-stream");
            curl_mime_encoder(part, "base64");
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        code = curl_easy_perform(h);
    }
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(h);
    if (code == CURLE_OK) return;

    Reply reply = LastRefusal(replies.lines);
    if (code == CURLE_LOGIN_DENIED)
        throw ESmtpError(reply.text.empty() ? "Authentication failed" : reply.text,
                         TSmtpFailure::Authentication, reply.code, reply.enhanced);
    if (IsTlsCode(code))
        throw ESmtpError(errorText[0] ? errorText : curl_easy_strerror(code), TSmtpFailure::Tls, 0, "");
    if (reply.code >= 400) {
        std::string text = reply.text;
        if (!reply.enhanced.empty()) text += "\r\n" + reply.enhanced;
        throw ESmtpError(text, TSmtpFailure::Rejected, reply.code, reply.enhanced);
    }
    throw ESmtpError(errorText[0] ? errorText : curl_easy_strerror(code), TSmtpFailure::Transport, 0, "");
}

}  // namespace platform
