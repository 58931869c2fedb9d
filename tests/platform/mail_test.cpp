/*
 * Sends real messages through SendMail to a small SMTP server running on a thread of the test
 * process, then checks what arrived. The server keeps the command lines, which form the envelope,
 * apart from the message data, so a test can tell who was addressed from what the recipients see.
 * Both records are shared between the server thread and the test under one mutex, and are filled
 * before the matching reply goes out. Once SendMail returns, the test can therefore read them
 * without waiting. Failures are checked by the kind, reply code and text carried in ESmtpError.
 */
#include "platform/Mail.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/Base64.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A scripted SMTP peer on 127.0.0.1 for one session at a time. It records the commands and the
// message data; RCPT to an address holding "reject" and AUTH with a wrong password are refused.
class FakeSmtpServer {
public:
    // Listens before the thread starts, so a client can connect as soon as the constructor is
    // done. The thread is started in the body and not in the initialiser list because Run uses
    // mutex_ and the records, which are declared after thread_ and would not be constructed yet.
    explicit FakeSmtpServer(bool offerAuth = false) : offerAuth_(offerAuth) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, which lets the system pick a free one; getsockname then tells which,
        // so tests running side by side do not collide.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    // The shutdown ends the wait for a client that never came, so join need not sit out the poll
    // timeout. The descriptor is closed after the join, because Run may still be using it until
    // then.
    ~FakeSmtpServer() {
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    std::string Port() const { return std::to_string(port_); }
    // Returns a copy made under the lock, so the caller can go through it while the session is
    // still adding lines.
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    std::string Data() {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }

private:
    // Serves a single connection and then ends; a test that needs another session makes another
    // server.
    void Run() {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0 || (p.revents & POLLIN) == 0) return;
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        Session(fd);
        ::close(fd);
    }
    // MSG_NOSIGNAL keeps a client that has already hung up from ending the test process with
    // SIGPIPE.
    void Send(int fd, const std::string& text) { (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
    // Takes one line without its CRLF from the buffer and receives more when no full line is
    // there. Bytes after the line stay for the next call: from "EHLO x\r\nMA" the line is "EHLO x"
    // and "MA" remains. False means a timeout, a closed connection or an error, and ends the
    // session.
    bool ReadLine(int fd, std::string& buffer, std::string& line) {
        for (;;) {
            size_t end = buffer.find("\r\n");
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            char chunk[4096];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    void Session(int fd) {
        std::string buffer, line;
        Send(fd, "220 localhost ESMTP test\r\n");
        while (ReadLine(fd, buffer, line)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                commands_.push_back(line);
            }
            std::string verb = line.substr(0, 4);
            if (verb == "EHLO") {
                // The hyphen in "250-" says that another reply line follows; the last line has a
                // space there.
                Send(fd, offerAuth_ ? "250-localhost\r\n250 AUTH PLAIN\r\n" : "250 localhost\r\n");
            } else if (verb == "AUTH") {
                // PLAIN: [authorisation id] NUL user NUL password, on the command line or after "334".
                std::string credentials = line.size() > 11 ? line.substr(11) : "";
                // "AUTH PLAIN " takes 11 characters, so a longer line carries the credentials
                // itself. Otherwise they are asked for with 334 and read as a line of their own,
                // which is not recorded among the commands.
                if (credentials.empty()) {
                    Send(fd, "334 \r\n");
                    if (!ReadLine(fd, buffer, credentials)) return;
                }
                std::string decoded = DecodeBase64(credentials);
                // NUL, mailer, NUL and right are 1 + 6 + 1 + 5 = 13 bytes. Comparing just the tail
                // accepts any authorisation id in front, and the explicit length is needed because
                // the literal starts with a NUL.
                bool right = decoded.size() >= 13 &&
                             decoded.substr(decoded.size() - 13) == std::string("\0mailer\0right", 13);
                Send(fd, right ? "235 2.7.0 Authentication successful\r\n"
                               : "535 5.7.8 Authentication credentials invalid\r\n");
            } else if (verb == "MAIL") {
                Send(fd, "250 2.1.0 Ok\r\n");
            } else if (verb == "RCPT") {
                // The two refusals differ on purpose: one has an enhanced code after the reply
                // code, the other has text alone.
                if (line.find("reject") != std::string::npos)
                    Send(fd, "550 5.1.1 <reject@example.com>: Recipient address rejected\r\n");
                else if (line.find("plain") != std::string::npos)
                    Send(fd, "553 Mailbox name not allowed\r\n");
                else
                    Send(fd, "250 2.1.5 Ok\r\n");
            } else if (verb == "DATA") {
                Send(fd, "354 End data with <CR><LF>.<CR><LF>\r\n");
                std::string data;
                while (ReadLine(fd, buffer, line) && line != ".") data += line + "\r\n";
                {
                    // The data is stored before the 250 below is sent, so it is there when the
                    // client takes the message as delivered.
                    std::lock_guard<std::mutex> lock(mutex_);
                    data_ = data;
                }
                Send(fd, "250 2.0.0 Ok: queued\r\n");
            } else if (verb == "QUIT") {
                Send(fd, "221 2.0.0 Bye\r\n");
                return;
            } else {
                Send(fd, "250 Ok\r\n");
            }
        }
    }

    bool offerAuth_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> commands_;
    std::string data_;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Mixes bare addresses with the "Name <address>" form, so that the envelope has to strip the names
// while the headers keep them.
TMailMessage SampleMessage() {
    TMailMessage m;
    m.From = "Sender <sender@example.com>";
    m.To = {"to@example.com"};
    m.Cc = {"Copy <cc@example.com>"};
    m.Bcc = {"hidden@example.com"};
    m.Subject = "Monthly report";
    m.Body = "Hello,\r\nthe report is attached.";
    return m;
}

}  // namespace

TEST(Mail, SendsToEveryRecipientButNamesBccOnlyInTheEnvelope) {
    FakeSmtpServer server;
    TSmtpSettings settings{"127.0.0.1", server.Port(), "", "", "", 5000};
    // The process id in the name keeps test runs at the same time from sharing the file.
    fs::path attachment = fs::temp_directory_path() / ("qo_mail_" + std::to_string(::getpid()) + ".bin");
    {
        std::ofstream out(attachment, std::ios::binary);
        // The length is given because the first byte is a NUL: 3 bytes and the 7 of " report" make
        // 10.
        out << std::string("\x00\x01\xff report", 10);
    }
    TMailMessage m = SampleMessage();
    m.Attachments = {attachment.string()};
    SendMail(settings, m);
    fs::remove(attachment);

    auto commands = server.Commands();
    EXPECT_TRUE(Contains(commands, "MAIL FROM:<sender@example.com>"));
    EXPECT_TRUE(Contains(commands, "RCPT TO:<to@example.com>"));
    EXPECT_TRUE(Contains(commands, "RCPT TO:<cc@example.com>"));
    EXPECT_TRUE(Contains(commands, "RCPT TO:<hidden@example.com>"));
    for (const auto& c : commands)
        EXPECT_EQ(c.rfind("AUTH", 0), std::string::npos) << "no credentials, no AUTH";

    std::string data = server.Data();
    EXPECT_NE(data.find("From: Sender <sender@example.com>\r\n"), std::string::npos);
    EXPECT_NE(data.find("To: to@example.com\r\n"), std::string::npos);
    EXPECT_NE(data.find("Cc: Copy <cc@example.com>\r\n"), std::string::npos);
    EXPECT_NE(data.find("Subject: Monthly report\r\n"), std::string::npos);
    // The hidden recipient was in the envelope above but must not appear in anything the other
    // recipients receive.
    EXPECT_EQ(data.find("hidden@example.com"), std::string::npos);
    EXPECT_NE(data.find("multipart/mixed"), std::string::npos);
    EXPECT_NE(data.find("text/plain; charset=UTF-8"), std::string::npos);
    EXPECT_NE(data.find("filename=\"" + attachment.filename().string() + "\""), std::string::npos);
    // Ten bytes make 16 Base64 characters, short enough to stand on one line, so a plain search
    // finds them.
    EXPECT_NE(data.find(EncodeBase64(std::string("\x00\x01\xff report", 10))), std::string::npos);
}

TEST(Mail, HtmlBodyAndEncodedSubject) {
    FakeSmtpServer server;
    TSmtpSettings settings{"127.0.0.1", server.Port(), "", "", "", 5000};
    TMailMessage m = SampleMessage();
    m.BodyIsHtml = true;
    m.Body =
        "<p>Gr\xc3\xbc\xc3\x9f"
        "e</p>";
    // The literal is split before the e, which is a hex digit and would otherwise be read as part
    // of the escape \x9f.
    m.Subject =
        "Gr\xc3\xbc\xc3\x9f"
        "e";
    SendMail(settings, m);
    std::string data = server.Data();
    EXPECT_NE(data.find("text/html; charset=UTF-8"), std::string::npos);
    EXPECT_NE(data.find("Subject: =?UTF-8?B?" + EncodeBase64(m.Subject) + "?="), std::string::npos);
}

TEST(Mail, AuthenticatesOnlyWithUserAndPassword) {
    {
        FakeSmtpServer server(true);
        SendMail({"127.0.0.1", server.Port(), "mailer", "right", "", 5000}, SampleMessage());
        auto commands = server.Commands();
        EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                                [](const std::string& c) { return c.rfind("AUTH PLAIN", 0) == 0; }));
    }
    {
        // The server offers AUTH, yet with an empty password the client must go on without logging
        // in.
        FakeSmtpServer server(true);
        SendMail({"127.0.0.1", server.Port(), "mailer", "", "", 5000}, SampleMessage());
        for (const auto& c : server.Commands()) EXPECT_EQ(c.rfind("AUTH", 0), std::string::npos);
    }
    {
        FakeSmtpServer server(true);
        try {
            SendMail({"127.0.0.1", server.Port(), "mailer", "wrong", "", 5000}, SampleMessage());
            ADD_FAILURE() << "a refused login was taken as success";
        } catch (const ESmtpError& e) {
            EXPECT_EQ(e.Kind(), TSmtpFailure::Authentication);
        }
    }
}

// The exception text is the reply without its codes, followed by CRLF and the enhanced code if
// there was one. "553 Mailbox name not allowed" has none, so its text stands alone and
// EnhancedCode is empty.
TEST(Mail, RefusalCarriesTheReplyTextAndTheEnhancedCode) {
    struct Case {
        const char* recipient;
        const char* message;
        int code;
        const char* enhanced;
    } cases[] = {
        {"reject@example.com", "<reject@example.com>: Recipient address rejected\r\n5.1.1", 550, "5.1.1"},
        {"plain@example.com", "Mailbox name not allowed", 553, ""},
    };
    for (const auto& c : cases) {
        FakeSmtpServer server;
        TMailMessage m = SampleMessage();
        // With the copies cleared, the address under test is the sole recipient and its refusal
        // leaves nobody to deliver to.
        m.Cc.clear();
        m.Bcc.clear();
        m.To = {c.recipient};
        try {
            SendMail({"127.0.0.1", server.Port(), "", "", "", 5000}, m);
            ADD_FAILURE() << "refusal taken as success";
        } catch (const ESmtpError& e) {
            EXPECT_EQ(e.Kind(), TSmtpFailure::Rejected);
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.ReplyCode(), c.code);
            EXPECT_EQ(e.EnhancedCode(), c.enhanced);
        }
    }
}

TEST(Mail, LineBreaksInHeadersAndMissingAttachmentsAreRefusedBeforeSending) {
    TMailMessage m = SampleMessage();
    // Written out as it is, this subject would end its header line and start a second one, a Bcc
    // header.
    m.Subject = "Hi\r\nBcc: victim@example.com";
    EXPECT_THROW(SendMail({"127.0.0.1", "1", "", "", "", 1000}, m), ESmtpError);
    m = SampleMessage();
    // EInOutError rather than ESmtpError shows that the file is opened before the connection is
    // tried.
    m.Attachments = {"/nonexistent/file.pdf"};
    EXPECT_THROW(SendMail({"127.0.0.1", "1", "", "", "", 1000}, m), EInOutError);
}

TEST(Mail, AnUnreachableServerIsATransportFailure) {
    int port;
    {
        // Borrows a port number that was just free; the server closes its socket at the end of the
        // block, so the later connection finds no listener.
        FakeSmtpServer probe;
        port = std::stoi(probe.Port());
        // Let the peer's accept wait time out quietly: connect once and leave.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::close(fd);
    }
    try {
        SendMail({"127.0.0.1", std::to_string(port), "", "", "", 2000}, SampleMessage());
        ADD_FAILURE();
    } catch (const ESmtpError& e) {
        EXPECT_EQ(e.Kind(), TSmtpFailure::Transport);
    }
}

// An address is taken from between the angle brackets, or trimmed if there are none. Plain ASCII
// headers stay readable, while the five UTF-8 bytes of the last example become one Base64 encoded
// word.
TEST(Mail, AddressesAndHeaderEncoding) {
    EXPECT_EQ(MailAddressOf("Name <a@b.c>"), "a@b.c");
    EXPECT_EQ(MailAddressOf("  a@b.c "), "a@b.c");
    EXPECT_EQ(EncodeMailHeader("plain text"), "plain text");
    EXPECT_EQ(EncodeMailHeader("caf\xc3\xa9"), "=?UTF-8?B?Y2Fmw6k=?=");
}
