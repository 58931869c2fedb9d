#pragma once
// Sending mail over SMTP (libcurl). By default the port decides the channel: 465 uses TLS from the start,
// 587 switches to TLS when the server offers it (and insists on it when a password is to be sent), any
// other port talks plain SMTP; where TLS is used the server's certificate and host name are verified, at
// TLS 1.2 or later. Authentication happens only when both user name and password are set.
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace platform {

enum class TSmtpFailure { Transport, Tls, Authentication, Rejected };

// A failed send. For a refusal by the server the message is the reply's text, followed by CR LF and
// the enhanced status code ("5.1.1") when the server gave one.
class ESmtpError : public Exception {
public:
    ESmtpError(const std::string& message, TSmtpFailure kind, int replyCode, std::string enhancedCode)
        : Exception(message), kind_(kind), replyCode_(replyCode), enhancedCode_(std::move(enhancedCode)) {}
    TSmtpFailure Kind() const { return kind_; }
    int ReplyCode() const { return replyCode_; }  // 0 when the server gave no reply
    const std::string& EnhancedCode() const { return enhancedCode_; }

private:
    TSmtpFailure kind_;
    int replyCode_;
    std::string enhancedCode_;
};

enum class TSmtpTls { ByPort, Implicit, StartTls, None };

// The channel a port number chooses: 465 implicit TLS, 587 STARTTLS, any other port none.
TSmtpTls SmtpTlsForPort(const std::string& port);

struct TSmtpSettings {
    std::string Host;
    std::string Port;  // empty: 25
    std::string User;
    std::string Password;
    std::string CAFile;  // trusted certificates (PEM); empty: the system's store
    long TimeoutMs = 0;  // connect time-out; 0: the library's default
    TSmtpTls Tls = TSmtpTls::ByPort;
};

struct TMailMessage {
    std::string From;
    std::vector<std::string> To;
    std::vector<std::string> Cc;
    std::vector<std::string> Bcc;  // only in the envelope, never in the headers
    std::string Subject;           // UTF-8
    std::string Body;              // UTF-8 plain text
    bool BodyIsHtml = false;
    std::vector<std::string> Attachments;  // file paths; each goes as a base64 part under its file name
};

// Sends the message as multipart/mixed. Throws ESmtpError on failure and EInOutError when an
// attachment cannot be read.
void SendMail(const TSmtpSettings& settings, const TMailMessage& message);

// The address inside "Name <addr>", or the text itself when there are no angle brackets.
std::string MailAddressOf(const std::string& text);
// A header text in RFC 2047 form ("=?UTF-8?B?...?=") when it holds bytes outside printable ASCII.
std::string EncodeMailHeader(const std::string& text);

}  // namespace platform
