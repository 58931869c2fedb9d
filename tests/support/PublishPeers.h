#pragma once
// The peers of the publishing and mail tests, run as child processes on 127.0.0.1: the fake push-to-queue
// service (tests/support/fake_push_queue.py) over HTTPS with a test certificate, and an SMTP server
// (tests/support/smtp_sink.py, aiosmtpd) that stores the mail it accepts.
#include <string>
#include <vector>

#include "tests/support/ChildServer.h"

namespace testsupport {

// One request the push service received; a push-notification send also tells whether its key was the
// one expected and what was wrong with its body (empty when nothing).
struct PushedRequest {
    std::string path, accept, contentType, body;
    bool authorized = false;
    std::string problem;
};

// The service keeps a virtual clock: the queue messages it accepts are delivered to their scripts API
// (the queue data's url, method and payload) only when Advance moves the clock past their delay. Without a
// certificate it listens over plain HTTP and records every POST it receives: a recording scripts API.
class FakePushQueue {
public:
    // Listens on `port` (0: a free one) over HTTPS with the certificate and key in `dir` (plain HTTP when
    // `cert` is empty). With a `sendKey`, POSTs to "/fcm/send" are push-notification sends checked against
    // that server key.
    FakePushQueue(const std::string& dir, const std::string& cert, const std::string& key, int port = 0,
                  const std::string& sendKey = "");
    ~FakePushQueue();
    // "https://127.0.0.1:PORT/VYKPushToQueue" ("http://" without TLS).
    std::string Url() const { return child_.Address() + "/VYKPushToQueue"; }
    // "https://127.0.0.1:PORT/fcm/send".
    std::string SendUrl() const { return child_.Address() + "/fcm/send"; }
    // The address followed by `path`.
    std::string UrlOf(const std::string& path) const { return child_.Address() + path; }
    // Moves the virtual clock on by `ms` milliseconds and delivers the messages then due, oldest due first;
    // answers the service's {"clock": ms, "delivered": [{"url", "status"}...]}.
    std::string Advance(long long ms);
    // The requests received so far, in order.
    std::vector<PushedRequest> Requests() const;
    // The next requests are answered by these faults, one each: "500" or "drop"; for a push-notification
    // send also "text" (an answer that is not JSON) and "counts S F".
    void Fail(const std::vector<std::string>& faults);

private:
    std::string log_, faults_, keyFile_, cert_;
    ChildServer child_;
};

struct SmtpSinkOptions {
    std::string mode = "plain";  // "plain", "starttls", "implicit"
    std::string cert, key;
    std::string user, password;  // both: AUTH LOGIN and PLAIN offered
    bool allowPlainAuth = false;
};

class SmtpSink {
public:
    SmtpSink(const std::string& maildir, const SmtpSinkOptions& options);
    ~SmtpSink();
    int Port() const;
    // The stored mails, oldest first, each with its envelope header lines.
    std::vector<std::string> Mails() const;

private:
    std::string maildir_, passwordFile_;
    ChildServer child_;
};

}  // namespace testsupport
