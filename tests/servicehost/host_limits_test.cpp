// The service host under load, against bad clients, behind a proxy and over TLS, each on a host of its
// own: 50 clients calling at once for 20 seconds all answered; connections beyond the per-address limit
// answered 503 with Retry-After and those beyond the total waiting, none reset; headers trickled by as
// many connections as one address may open cut once they come too slowly while others are served; a body
// trickled past the read limit, or stopped half-way, answered 408 before the close; a client gone in the
// middle of its body while others are served; a trusted proxy's forwarded client counted instead of the
// proxy (its refusals logged with its address) and its forwarded address named by the WSDL; TLS 1.2 and
// later accepted with the test certificate, TLS 1.1 refused, and the 408 answer sent through TLS too;
// every request read one way (a table of header forms as raw bytes: refused forms answered 400 once and
// closed, sound ones served); an idle flood from one address, and idle or trickling connections from
// several that take every place, keeping no other waiting; silent connections closed at the first-byte
// limit; connections opened as the host stops answered or refused, never reset (the raw client's
// connection to its own port, once the stopped host's port is free, counted as refused); short
// connections of one address one after the other never refused, a closed one no longer counting; heads
// within the documented limits served, however slowly they come within them; a refused TLS handshake ended
// with its alert, and a TLS client's half-close answered; connections stalled in every state of the relay,
// plain and over TLS, costing no processor time and no other client's speed, and closed by their limits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Soap.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/servicehost/NginxProxy.h"
#include "tests/support/ChildServer.h"

namespace {

namespace fs = std::filesystem;
using hosttest::Program;
using hosttest::ReadAnswer;
using hosttest::SendText;
using hosttest::Shell;

// A host folder with the given settings, removed at the end.
struct Host {
    explicit Host(const std::string& name, const std::string& config) {
        folder = (fs::temp_directory_path() / ("qo-host-" + name + "-" + std::to_string(getpid()))).string();
        fs::create_directories(folder);
        std::ofstream(folder + "/servicehost.config") << config;
    }
    ~Host() {
        server.Stop();
        fs::remove_all(folder);
    }
    void Start() { server.Start({Program(), "--folder", folder, "--port", "0"}, "service host"); }
    // Started with its log also written to Log().
    void StartLogged() { server.Start(hosttest::HostCommand(folder, {}, Log()), "service host"); }
    std::string Log() const { return folder + "/host.log"; }
    int Port() const { return std::stoi(server.Address().substr(server.Address().rfind(':') + 1)); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }
    std::string folder;
    testsupport::ChildServer server;
};

// The WSDL's HTTP status through curl.
std::string WsdlStatus(const Host& h) {
    return Shell("curl -s -o /dev/null -w '%{http_code}' " + h.Url("/wsdl/KMVTStruct")).first;
}

int Connect(const Host& h, const char* from = "127.0.0.1") {
    return hosttest::Connect(h.Port(), from);
}

// A call of the form service that the frame answers at once (it names no session).
std::string QuickCall() {
    return platform::SoapEnvelope("urn:uKMVTStruct-KMVTStruct", "GetSearchVal",
                                  {{"s", "<r sessionid=\"x\"/>"}});
}

// The status code of an answer, with "+retry" when it carries Retry-After; the raw client's "<closed>" or
// "<reset>" when there was none.
std::string Outcome(const std::string& answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0)
        return answer.empty() ? "<none>" : answer.substr(answer.rfind('<'));
    std::string out = answer.substr(9, 3);
    if (answer.find("\r\nRetry-After: 1\r\n") != std::string::npos) out += "+retry";
    return out;
}

// Lines of a host's log that hold `text`.
int LinesWith(const std::string& log, const std::string& text) {
    const std::string bytes = hosttest::FileOnceItHolds(log, text);
    int n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
    return n;
}

TEST(ServiceHostLoad, FiftyClientsCallingForTwentySecondsAreAllAnswered) {
    Host h("load", "MaxConnectionsPerAddress=64\nWorkers=4\n");
    h.Start();
    const std::string req = h.folder + "/req.xml";
    std::ofstream(req) << QuickCall();
    const std::string url = h.Url("/soap/KMVTStruct");
    std::string urls;
    for (int i = 0; i < 10; ++i) urls += " -o /dev/null " + url;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::atomic<int> ok{0}, failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 50; ++c) {
        clients.emplace_back([&] {
            // One client: ten calls in a row on one kept-alive connection, again until the time is up.
            while (std::chrono::steady_clock::now() < end) {
                const std::string out =
                    Shell("curl -s -w '%{http_code}\\n' --data-binary @" + req + urls).first;
                int answered = 0;
                for (size_t at = 0; at + 3 < out.size() + 1; at += 4, ++answered)
                    (out.compare(at, 3, "200") == 0 ? ok : failed)++;
                failed += 10 - std::min(answered, 10);
            }
        });
    }
    for (std::thread& t : clients) t.join();
    EXPECT_GE(ok.load(), 500);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(h.server.Stop(), 0);  // a host built with ThreadSanitizer exits otherwise after a report
}

TEST(ServiceHostLoad, ConnectionsBeyondTheLimitsAreAnsweredNeverReset) {
    struct Case {
        const char* config;
        int connections, served, refused;
    };
    // The per-address limit set low, and the defaults (32 per address, 256 in all) under 300 connections
    // from one address: beyond its 32 the host holds connections of that address to answer them only while
    // at most half its places are taken (128), and closes the rest as it accepts them.
    for (const Case& c : {Case{"MaxConnectionsPerAddress=8\n", 20, 8, 0}, Case{"", 300, 32, 172}}) {
        Host h("conns", c.config);
        h.Start();
        std::vector<int> fds;
        for (int i = 0; i < c.connections; ++i) {
            fds.push_back(Connect(h));
            ASSERT_GE(fds.back(), 0);
        }
        const std::string request = QuickCall();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int fd : fds) SendText(fd, hosttest::PostHead(request.size()) + request);
        std::map<std::string, int> outcomes;
        for (int fd : fds) {
            const std::string answer = ReadAnswer(fd, 10000);
            ++outcomes[Outcome(answer)];
            // A refused connection is closed after its answer, which frees its place.
            if (Outcome(answer) != "503+retry") continue;
            EXPECT_NE(answer.find("connections from one address"), std::string::npos) << answer;
            EXPECT_EQ(ReadAnswer(fd, 2000), "<closed>");
        }
        // A connection closed as it was accepted finds its request refused by a reset, or its close.
        const int closed = outcomes["<closed>"] + outcomes["<reset>"];
        outcomes.erase("<closed>");
        outcomes.erase("<reset>");
        EXPECT_EQ(closed, c.refused) << c.connections;
        EXPECT_EQ(outcomes, (std::map<std::string, int>{{"200", c.served},
                                                        {"503+retry", c.connections - c.served - c.refused}}))
            << c.connections;
        for (int fd : fds) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(WsdlStatus(h), "200") << c.connections;
    }
}

// Headers sent a byte a second by as many connections as one address may open: each is cut once its
// headers have come at under 100 bytes a second for the first-byte limit, or once the read limit has
// passed, whichever is first, while another address is served at once and this one is answered 503 until
// the slow connections are gone.
TEST(ServiceHostLoad, SlowHeadersAreCutWhileOthersAreServed) {
    const struct {
        const char* config;
        int64_t cutFrom;
        const char* logged;
    } cases[] = {
        {"RequestReadSeconds=3\nFirstByteSeconds=60\n", 3000,
         "Connection from 127.0.0.1 closed: no whole request within 3 seconds"},
        {"RequestReadSeconds=120\nFirstByteSeconds=2\n", 2000,
         "Connection from 127.0.0.1 closed: request headers coming at under 100 bytes a second"},
    };
    for (const auto& c : cases) {
        Host h("slowheads", c.config);
        h.StartLogged();
        std::vector<int> slow;
        for (int i = 0; i < 32; ++i) slow.push_back(Connect(h));
        const std::string head =
            "POST /soap/KMVTStruct HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n";
        const auto start = std::chrono::steady_clock::now();
        std::vector<bool> open(slow.size(), true);
        int64_t firstCut = 0, lastCut = 0;
        // A connection is cut when the host closed it; sending to it after that may also find it reset.
        auto cut = [&](size_t i) {
            open[i] = false;
            lastCut = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            start)
                          .count();
            if (firstCut == 0) firstCut = lastCut;
        };
        for (size_t sent = 0; std::count(open.begin(), open.end(), true) > 0 && sent < head.size(); ++sent) {
            for (size_t i = 0; i < slow.size(); ++i)
                if (open[i] && !SendText(slow[i], head.substr(sent, 1))) cut(i);
            if (sent == 0) {
                const std::string other =
                    Shell("curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.2 " +
                          h.Url("/wsdl/KMVTStruct"))
                        .first;
                EXPECT_EQ(other, "200") << "another address is served meanwhile";
                const int same = Connect(h);
                ASSERT_TRUE(SendText(same, "GET /wsdl/KMVTStruct HTTP/1.1\r\nHost: x\r\n\r\n"));
                EXPECT_EQ(Outcome(ReadAnswer(same, 3000)), "503+retry") << "this address is at its limit";
                close(same);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            for (size_t i = 0; i < slow.size(); ++i) {
                if (!open[i]) continue;
                const std::string seen = ReadAnswer(slow[i], 0);
                EXPECT_TRUE(seen.empty() || seen == "<closed>" || seen == "<reset>") << seen;
                if (!seen.empty()) cut(i);
            }
        }
        for (int fd : slow) close(fd);
        EXPECT_EQ(std::count(open.begin(), open.end(), true), 0) << c.config;
        EXPECT_GE(firstCut, c.cutFrom) << c.config;
        EXPECT_LE(lastCut, c.cutFrom + 3000) << c.config;
        EXPECT_EQ(LinesWith(h.Log(), c.logged), 1) << c.config;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(WsdlStatus(h), "200") << "this address is served again";
    }
}

// A body sent a byte a second past the read limit, and one that stops half-way: each gets the 408 answer,
// then the close, while others are served.
TEST(ServiceHostLoad, ALateBodyIsAnswered408ThenClosed) {
    Host h("slowbody", "RequestReadSeconds=3\n");
    h.Start();
    const int trickling = Connect(h), stalled = Connect(h);
    ASSERT_TRUE(SendText(trickling, hosttest::PostHead(1000)));
    ASSERT_TRUE(SendText(stalled, hosttest::PostHead(1000) + "<Envelope>"));
    const auto start = std::chrono::steady_clock::now();
    std::string answer;
    for (int i = 0; i < 8 && answer.empty(); ++i) {
        SendText(trickling, "<");
        EXPECT_EQ(WsdlStatus(h), "200") << "others are served meanwhile";
        answer = ReadAnswer(trickling, 1000);
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& a : {answer, ReadAnswer(stalled, 3000)}) {
        EXPECT_EQ(a.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u) << a;
        EXPECT_NE(a.find("<faultcode>SOAP-ENV:Client</faultcode><faultstring>Request not received within 3 "
                         "seconds</faultstring>"),
                  std::string::npos)
            << a;
    }
    EXPECT_EQ(ReadAnswer(trickling, 2000), "<closed>");
    EXPECT_EQ(ReadAnswer(stalled, 2000), "<closed>");
    close(trickling);
    close(stalled);
    EXPECT_GE(seconds, 2);
    EXPECT_LE(seconds, 6);
}

TEST(ServiceHostLoad, AClientGoneMidBodyLeavesTheHostServing) {
    Host h("gone", "");
    h.Start();
    const std::string body = QuickCall();
    for (int i = 0; i < 5; ++i) {
        const int fd = Connect(h);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendText(fd, hosttest::PostHead(body.size()) + body.substr(0, body.size() / 2)));
        close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(WsdlStatus(h), "200");
    const auto [out, rc] = Shell("curl -s -o /dev/null -w '%{http_code}' --data-binary '" + body + "' " +
                                 h.Url("/soap/KMVTStruct"));
    EXPECT_EQ(out, "200");
}

// Behind a trusted proxy the client it forwards counts for the per-address limit, for as long as a request
// of that client is in progress (its refusals logged with its address), and its forwarded scheme and host
// make the WSDL's address. From any other peer those headers count for nothing.
TEST(ServiceHostLoad, TrustedProxiesForwardTheClientAndTheAddress) {
    Host h("proxy", "TrustedProxies = 127.0.0.1, ::1\nMaxConnectionsPerAddress=2\n");
    h.StartLogged();
    const std::string request = QuickCall();
    auto forwardedFor = [](const std::string& client) {
        return "X-Forwarded-For: 203.0.113.9, " + client +
               "\r\n";  // the first item is the client's own claim
    };
    auto call = [&](const char* from, const std::string& headers) {
        const int fd = Connect(h, from);
        SendText(fd, hosttest::PostHead(request.size(), headers) + request);
        const std::string answer = ReadAnswer(fd, 5000);
        close(fd);
        return Outcome(answer) +
               (answer.find("at once from one address") != std::string::npos ? " at once" : "");
    };
    // Two requests of client 10.0.0.1 held half-sent: a third of that client is refused; another client,
    // and more connections of the proxy itself, are served.
    std::vector<int> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(Connect(h));
        ASSERT_TRUE(SendText(held.back(), hosttest::PostHead(request.size(), forwardedFor("10.0.0.1")) +
                                              request.substr(0, 10)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(call("127.0.0.1", forwardedFor("10.0.0.1")), "503+retry at once");
    EXPECT_EQ(call("127.0.0.1", forwardedFor("10.0.0.1")), "503+retry at once");
    // The refusals are logged with the forwarded address, once a minute.
    EXPECT_EQ(
        LinesWith(h.Log(), "Requests forwarded for 10.0.0.1 refused: more than 2 at once from one address"),
        1);
    EXPECT_EQ(call("127.0.0.1", forwardedFor("10.0.0.2")), "200");
    EXPECT_EQ(call("127.0.0.1", ""), "200");
    EXPECT_EQ(call("127.0.0.1", ""), "200");
    for (int fd : held) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(call("127.0.0.1", forwardedFor("10.0.0.1")), "200");
    // An untrusted peer counts by its own address, whatever it forwards.
    std::vector<int> other;
    for (int i = 0; i < 2; ++i) other.push_back(Connect(h, "127.0.0.2"));
    EXPECT_EQ(call("127.0.0.2", forwardedFor("10.0.0.3")), "503+retry");
    for (int fd : other) close(fd);

    // The WSDL's address: forwarded by the proxy, else from the Host header; a forwarded host that is no
    // host name is not taken.
    auto location = [&](const char* from, const std::string& headers) {
        const std::string wsdl = Shell("curl -s --interface " + std::string(from) + " " + headers + " " +
                                       h.Url("/wsdl/KMVTStruct"))
                                     .first;
        return platform::ReadWsdlPort(wsdl, "KMVTStructservice", "KMVTStructPort").Address;
    };
    const std::string forwarded = "-H 'X-Forwarded-Proto: https' -H 'X-Forwarded-Host: qo.example.com:8443'";
    EXPECT_EQ(location("127.0.0.1", forwarded), "https://qo.example.com:8443/soap/KMVTStruct");
    EXPECT_EQ(location("127.0.0.2", forwarded), h.Url("/soap/KMVTStruct"));
    EXPECT_EQ(location("127.0.0.1", "-H 'X-Forwarded-Host: a\"b/c'"), h.Url("/soap/KMVTStruct"));
    // A list that is no address list: the host does not start.
    std::ofstream(h.folder + "/servicehost.config") << "TrustedProxies=10.0.0.0/33\n";
    const auto [out, rc] = Shell(Program() + " --folder " + h.folder + " --port 0 2>/dev/null");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("Not an address or address range: 10.0.0.0/33"), std::string::npos) << out;
}

// One reading of every request, each form sent as raw bytes with a request behind it or as its body: a
// second answer would mean the HTTP layer read a body as a request. A form the reader refuses gets one
// answer, 400 with one header block, then the close, and none of its calls runs; a sound one is served,
// chunked with white space after the coding and a length with white space after it, an absolute target,
// the same length twice, chunk extensions.
TEST(ServiceHostFraming, EveryRequestIsReadOneWay) {
    Host h("framing", "");
    h.StartLogged();
    // The request behind ends the connection once answered: what the host sends is then read to its end.
    const std::string call = QuickCall(),
                      smuggled = "GET /wsdl/KMVTStruct HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string head = "POST /soap/KMVTStruct HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n";
    const std::string n = std::to_string(call.size()), s = std::to_string(smuggled.size());
    const std::string length = "Content-Length: " + n + "\r\n";
    auto chunks = [](const std::string& body, const std::string& ext = "") {
        char size[16];
        std::snprintf(size, sizeof size, "%zx", body.size());
        return size + ext + "\r\n" + body + "\r\n0\r\n\r\n";
    };
    const std::string framing = "Bad request framing: ", bad = "Bad request: ";
    const struct {
        const char* form;
        std::string request;
        std::string fault;  // empty: served
    } cases[] = {
        {"a blank before the colon", head + "Content-Length : " + s + "\r\n\r\n" + smuggled,
         bad + "white space before the colon of a header"},
        {"a folded length", head + "Content-Length:\r\n " + s + "\r\n\r\n" + smuggled,
         bad + "a header line folded onto the line before"},
        {"a folded coding", head + "Transfer-Encoding:\r\n chunked\r\n\r\n" + chunks(smuggled),
         bad + "a header line folded onto the line before"},
        {"NUL in a length", head + "Content-Length: 5" + std::string(1, '\0') + s + "\r\n\r\n" + smuggled,
         bad + "a control character in a header"},
        {"a vertical tab before chunked", head + "Transfer-Encoding: \vchunked\r\n\r\n" + chunks(smuggled),
         bad + "a control character in a header"},
        {"a form feed after chunked", head + "Transfer-Encoding: chunked\f\r\n\r\n" + chunks(smuggled),
         bad + "a control character in a header"},
        {"a bare LF", "POST /soap/KMVTStruct HTTP/1.1\nHost: x\nContent-Length: " + s + "\n\n" + smuggled,
         bad + "a line not ended by CR LF"},
        {"two different lengths", head + length + "Content-Length: " + s + "\r\n\r\n" + smuggled,
         framing + "Content-Length is not one decimal length"},
        {"a negative length", head + "Content-Length: -1\r\n\r\n" + smuggled,
         framing + "Content-Length is not one decimal length"},
        {"a signed length", head + "Content-Length: +" + s + "\r\n\r\n" + smuggled,
         framing + "Content-Length is not one decimal length"},
        {"an exponent", head + "Content-Length: 1e3\r\n\r\n" + smuggled,
         framing + "Content-Length is not one decimal length"},
        {"a list of lengths", head + "Content-Length: " + s + ", 5\r\n\r\n" + smuggled,
         framing + "Content-Length is not one decimal length"},
        {"a length and chunks", head + length + "Transfer-Encoding: chunked\r\n\r\n" + chunks(smuggled),
         framing + "Content-Length together with Transfer-Encoding"},
        {"a coding not ending in chunked", head + "Transfer-Encoding: gzip\r\n\r\n" + smuggled,
         framing + "Transfer-Encoding does not end in chunked"},
        {"no Host", "POST /soap/KMVTStruct HTTP/1.1\r\n" + length + "\r\n" + call, bad + "no Host header"},
        {"two Hosts", head + "Host: y\r\n" + length + "\r\n" + call, bad + "more than one Host header"},
        {"chunks", head + "Transfer-Encoding: chunked\r\n\r\n" + chunks(call) + smuggled, ""},
        {"chunked and a blank", head + "Transfer-Encoding: chunked \r\n\r\n" + chunks(call) + smuggled, ""},
        {"chunked and a tab", head + "Transfer-Encoding: chunked\t\r\n\r\n" + chunks(call) + smuggled, ""},
        {"chunked and an empty item", head + "Transfer-Encoding: chunked,\r\n\r\n" + chunks(call) + smuggled,
         ""},
        {"HTTP/1.2", "POST /soap/KMVTStruct HTTP/1.2\r\nHost: x\r\n" + length + "\r\n" + call + smuggled, ""},
        {"chunk extensions",
         head + "Transfer-Encoding: chunked\r\n\r\n" + chunks(call, " ; a=\"b\"") + smuggled, ""},
        {"a length and a blank", head + "Content-Length: " + n + " \r\n\r\n" + call + smuggled, ""},
        {"the same length twice", head + length + length + "\r\n" + call + smuggled, ""},
        {"an absolute target",
         "POST http://127.0.0.1:" + std::to_string(h.Port()) + "/soap/KMVTStruct HTTP/1.1\r\nHost: x\r\n" +
             length + "\r\n" + call + smuggled,
         ""},
    };
    int served = 0, refused = 0;
    for (const auto& c : cases) {
        const int fd = Connect(h);
        ASSERT_TRUE(SendText(fd, c.request)) << c.form;
        std::string all;
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
             std::chrono::steady_clock::now() < end;) {
            const std::string part = ReadAnswer(fd, 1000);
            all += part;
            if (all.ends_with("<closed>") || all.ends_with("<reset>")) break;
        }
        close(fd);
        int answers = 0;
        for (size_t at = all.find("HTTP/1.1 "); at != std::string::npos; at = all.find("HTTP/1.1 ", at + 1))
            ++answers;
        if (c.fault.empty()) {
            ++served;
            EXPECT_EQ(Outcome(all), "200") << c.form << ": " << all.substr(0, 500);
            EXPECT_NE(all.find("GetSearchValResponse"), std::string::npos) << c.form;
            EXPECT_EQ(answers, 2) << c.form << ": the request behind is a request of its own";
            continue;
        }
        ++refused;
        EXPECT_EQ(Outcome(all), "400") << c.form << ": " << all;
        EXPECT_EQ(answers, 1) << c.form << ": " << all;
        EXPECT_NE(all.find("\r\nConnection: close\r\n"), std::string::npos) << c.form;
        EXPECT_NE(
            all.find("<faultcode>SOAP-ENV:Client</faultcode><faultstring>" + c.fault + "</faultstring>"),
            std::string::npos)
            << c.form << ": " << all;
        EXPECT_TRUE(all.ends_with("<closed>") || all.ends_with("<reset>")) << c.form << ": " << all;
    }
    // Only the served requests ran their call (the log is whole once the stop is in it).
    EXPECT_EQ(h.server.Stop(), 0);
    ASSERT_EQ(LinesWith(h.Log(), "Stopping on signal"), 1);
    EXPECT_EQ(LinesWith(h.Log(), "GetSearchVal 200 "), served);
    EXPECT_EQ(LinesWith(h.Log(), "- 400 "), refused);
}

// Connections that take every one of MaxConnections from several addresses (8 loopback addresses, each
// with the 32 its limit allows), reopened as soon as the host closes one, idle or sending their request
// heads a byte a second, with every limit that would close them set far off: a call from another address
// is answered within about a second each time, a connection of the flood giving way to it.
TEST(ServiceHostLoad, AFloodFromSeveralAddressesKeepsNoOtherWaiting) {
    for (const bool trickle : {false, true}) {
        Host h(trickle ? "trickled" : "idled",
               "IdleSeconds=300\nRequestReadSeconds=300\nFirstByteSeconds=300\n");
        h.StartLogged();
        std::atomic<bool> over{false};
        std::atomic<int> reopened{0};
        std::thread flood([&] {
            const std::string head =
                "POST /soap/KMVTStruct HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(4000, 'a');
            std::vector<int> fds(256, -1);
            std::vector<std::string> from;
            for (size_t i = 0; i < fds.size(); ++i) from.push_back("127.0.1." + std::to_string(1 + i / 32));
            size_t sent = 0;
            auto nextByte = std::chrono::steady_clock::now();
            while (!over) {
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (fds[i] >= 0) continue;
                    fds[i] = Connect(h, from[i].c_str());
                    if (fds[i] >= 0 && trickle) SendText(fds[i], head.substr(0, sent));
                }
                if (trickle && std::chrono::steady_clock::now() >= nextByte) {
                    for (int fd : fds)
                        if (fd >= 0) SendText(fd, head.substr(sent, 1));
                    ++sent;
                    nextByte += std::chrono::seconds(1);
                }
                // A connection the host closed is opened again.
                std::vector<pollfd> polled;
                for (int fd : fds) polled.push_back({fd, POLLIN, 0});
                if (poll(polled.data(), polled.size(), 50) <= 0) continue;
                for (size_t i = 0; i < fds.size(); ++i)
                    if (polled[i].revents != 0) {
                        close(fds[i]);
                        fds[i] = -1;
                        ++reopened;
                    }
            }
            for (int fd : fds)
                if (fd >= 0) close(fd);
        });
        std::this_thread::sleep_for(std::chrono::seconds(2));  // every connection taken
        const std::string request = QuickCall();
        int64_t worst = 0;
        for (int probe = 0; probe < 5; ++probe) {
            const auto start = std::chrono::steady_clock::now();
            const int other = Connect(h, "127.0.2.1");
            ASSERT_TRUE(SendText(other, hosttest::PostHead(request.size()) + request));
            EXPECT_EQ(Outcome(ReadAnswer(other, 20000)), "200") << "another address is served";
            worst = std::max<int64_t>(worst, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
            close(other);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        over = true;
        flood.join();
        std::printf(
            "%s flood of 256 connections from 8 addresses: worst of 5 calls from another answered in "
            "%lld ms; %d flood connections given way and reopened\n",
            trickle ? "a trickled" : "an idle", static_cast<long long>(worst), reopened.load());
        EXPECT_LE(worst, 2000);
        EXPECT_GE(reopened.load(), 5);
        EXPECT_GE(LinesWith(h.Log(), "closed: no whole request while every one of 256 connections was taken"),
                  1);
    }
}

// 600 connections from one address that send nothing, with every limit that would close them set far off:
// another address is served at once (the flood's connections beyond what the host holds of it are closed
// as they are accepted), and the refusals are one line of the log.
TEST(ServiceHostLoad, AnIdleFloodFromOneAddressKeepsNoOtherWaiting) {
    Host h("flood", "IdleSeconds=120\nRequestReadSeconds=120\nFirstByteSeconds=120\n");
    h.StartLogged();
    std::vector<int> flood;
    for (int i = 0; i < 600; ++i) {
        flood.push_back(Connect(h));
        ASSERT_GE(flood.back(), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    const int other = Connect(h, "127.0.0.2");
    const std::string request = QuickCall();
    ASSERT_TRUE(SendText(other, hosttest::PostHead(request.size()) + request));
    EXPECT_EQ(Outcome(ReadAnswer(other, 20000)), "200") << "another address is served";
    std::printf("another address's call answered in %lld ms behind 600 idle connections\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
    close(other);
    EXPECT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' --max-time 20 --interface 127.0.0.3 " +
                    h.Url("/wsdl/KMVTStruct"))
                  .first,
              "200");
    EXPECT_EQ(LinesWith(h.Log(), "Connections from 127.0.0.1 refused: more than 32 open from one address"),
              1);
    for (int fd : flood) close(fd);
}

// Connections that send nothing are closed once the first-byte limit has passed, with one line of the log
// for all of them; one that has sent a part of its request, and one kept open after its answer, are not.
TEST(ServiceHostLoad, ASilentConnectionIsClosedAtTheFirstByteLimit) {
    Host h("firstbyte", "FirstByteSeconds=1\n");
    h.StartLogged();
    std::vector<int> silent;
    for (int i = 0; i < 5; ++i) silent.push_back(Connect(h));
    const int partial = Connect(h), kept = Connect(h);
    ASSERT_TRUE(SendText(partial, "POST /soap/KMV"));
    const std::string request = QuickCall();
    ASSERT_TRUE(SendText(kept, hosttest::PostHead(request.size()) + request));
    EXPECT_EQ(Outcome(ReadAnswer(kept, 5000)), "200");
    for (int fd : silent) EXPECT_EQ(ReadAnswer(fd, 5000), "<closed>");
    EXPECT_EQ(ReadAnswer(partial, 0), "") << "still open";
    EXPECT_EQ(ReadAnswer(kept, 0), "") << "still open";
    EXPECT_EQ(LinesWith(h.Log(), "Connection from 127.0.0.1 closed: nothing sent within 1 seconds"), 1);
    ASSERT_TRUE(SendText(kept, hosttest::PostHead(request.size()) + request));
    EXPECT_EQ(Outcome(ReadAnswer(kept, 5000)), "200") << "the kept connection serves on";
    for (int fd : silent) close(fd);
    close(partial);
    close(kept);
}

// 24 clients of one address, each making one call a connection, one connection after the other: a
// connection its client has closed stops counting for MaxConnectionsPerAddress (32) at once, so none of
// them is ever refused.
TEST(ServiceHostLoad, ShortConnectionsOfOneAddressUnderItsLimitAreNeverRefused) {
    Host h("shortconns", "");
    h.Start();
    const std::string request = QuickCall(), call = hosttest::PostHead(request.size()) + request;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::mutex m;
    std::map<std::string, int> outcomes;
    std::vector<std::thread> clients;
    for (int c = 0; c < 24; ++c)
        clients.emplace_back([&] {
            while (std::chrono::steady_clock::now() < end) {
                const int fd = Connect(h);
                const std::string outcome = SendText(fd, call) ? Outcome(ReadAnswer(fd, 10000)) : "<unsent>";
                close(fd);
                std::lock_guard lock(m);
                ++outcomes[outcome];
            }
        });
    for (std::thread& t : clients) t.join();
    std::printf("24 clients of one address, a connection a call, for 1 s: %d calls answered\n",
                outcomes["200"]);
    EXPECT_GE(outcomes["200"], 50);
    outcomes.erase("200");
    EXPECT_EQ(outcomes, (std::map<std::string, int>{}));
}

// Request heads within the documented limits are served, although the HTTP layer behind the relay sees
// nothing of a head until it is whole: one that takes longer than IdleSeconds to arrive at 150 bytes a
// second (above the minimum rate), and on a kept-alive connection a next head begun most of IdleSeconds
// after the answer, which takes most of IdleSeconds to arrive; then that connection, idle, is closed at
// IdleSeconds.
TEST(ServiceHostLoad, HeadsWithinTheDocumentedLimitsAreServed) {
    Host h("slowheads", "IdleSeconds=1\nFirstByteSeconds=1\nRequestReadSeconds=10\n");
    h.Start();
    const std::string request = QuickCall();
    // A head of `bytes` bytes or more, sent 15 bytes every 100 ms (150 bytes a second), then the body.
    auto trickled = [&](int fd, size_t bytes) {
        const std::string head =
            hosttest::PostHead(request.size(), "X-Pad: " + std::string(bytes, 'p') + "\r\n");
        for (size_t at = 0; at < head.size(); at += 15) {
            if (!SendText(fd, head.substr(at, 15))) return std::string("<unsent>");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        SendText(fd, request);
        return Outcome(ReadAnswer(fd, 5000));
    };
    std::string slow, next, idle;
    double idleSeconds = 0;
    std::thread kept([&] {
        const int fd = Connect(h);
        SendText(fd, hosttest::PostHead(request.size()) + request);
        EXPECT_EQ(Outcome(ReadAnswer(fd, 5000)), "200");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        next = trickled(fd, 0);  // about 110 bytes: 700 ms
        const auto answered = std::chrono::steady_clock::now();
        idle = ReadAnswer(fd, 5000);
        idleSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
        close(fd);
    });
    const int fd = Connect(h);
    slow = trickled(fd, 100);  // about 210 bytes: 1.4 s
    close(fd);
    kept.join();
    EXPECT_EQ(slow, "200") << "a head arriving for longer than IdleSeconds";
    EXPECT_EQ(next, "200") << "a next head begun 0.7 s after the answer";
    EXPECT_EQ(idle, "<closed>");
    EXPECT_GE(idleSeconds, 0.9);
    EXPECT_LE(idleSeconds, 2.5);
}

// The raw client's connection to a port nothing listens on, from that same port: the socket comes up
// connected to itself and reads back what it sends (shown with a plain connect), which the client counts
// as refused. A connection to a listening socket is made as before.
TEST(ServiceHostTestClient, AConnectionToItselfCountsAsRefused) {
    auto loopback = [](int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        return a;
    };
    auto boundTo = [&](int port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = loopback(port);
        EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
        return fd;
    };
    const int port = hosttest::FreePort(), plain = boundTo(port);
    const sockaddr_in self = loopback(port);
    ASSERT_EQ(connect(plain, reinterpret_cast<const sockaddr*>(&self), sizeof self), 0)
        << std::strerror(errno);
    EXPECT_TRUE(hosttest::ConnectedToItself(plain));
    ASSERT_TRUE(SendText(plain, "ping"));
    char echo[8];
    pollfd in{plain, POLLIN, 0};
    ASSERT_EQ(poll(&in, 1, 5000), 1);
    EXPECT_EQ(std::string(echo, static_cast<size_t>(std::max<ssize_t>(recv(plain, echo, sizeof echo, 0), 0))),
              "ping");
    close(plain);

    // Each part on a port of its own: the closed connection may hold its port for a while.
    const int other = hosttest::FreePort(), guarded = boundTo(other);
    EXPECT_FALSE(hosttest::ConnectTo(guarded, other));
    EXPECT_EQ(errno, ECONNREFUSED);
    close(guarded);

    const int served = hosttest::FreePort(), listening = boundTo(served);
    ASSERT_EQ(listen(listening, 4), 0);
    const int fd = hosttest::Connect(served);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(hosttest::ConnectedToItself(fd));
    close(fd);
    close(listening);
}

// Connections opened one after another as the host stops, each sending its request as soon as it is up,
// as a proxy does: every connection that comes up is answered, and the others are refused before they
// come up (which a proxy passes on to another host); none is reset or closed after its request was sent.
// Several rounds, for the stop to meet connections at every point of their handshake. Once a host has
// stopped, its port is free, and a client may be handed it as its own port: such a connection to itself
// counts as refused (hosttest::ConnectTo). An answer that is not one is printed in full.
TEST(ServiceHostLoad, ConnectionsOpenedAsTheHostStopsAreAnsweredOrRefused) {
    const std::string request = QuickCall();
    const std::string call = hosttest::PostHead(request.size()) + request;
    int answered = 0, refused = 0;
    std::map<std::string, int> lost;
    for (int round = 0; round < 5; ++round) {
        Host h("stopping", "TrustedProxies=127.0.0.1\nMaxConnectionsPerAddress=64\n");
        h.Start();
        const int port = h.Port();
        std::atomic<bool> over{false};
        std::mutex m;
        std::vector<std::thread> clients;
        for (int c = 0; c < 16; ++c)
            clients.emplace_back([&] {
                while (!over) {
                    const int fd = hosttest::Connect(port);
                    std::string outcome = "refused", answer;
                    if (fd >= 0) {
                        if (SendText(fd, call)) {
                            answer = ReadAnswer(fd, 20000);
                            outcome = Outcome(answer);
                        } else {
                            outcome = "<unsent>";
                        }
                        close(fd);
                    }
                    {
                        std::lock_guard lock(m);
                        if (outcome == "refused") {
                            ++refused;
                        } else if (outcome == "200") {
                            ++answered;
                        } else {
                            ++lost[outcome];
                            std::printf("odd answer (%zu bytes): %s\n", answer.size(), answer.c_str());
                        }
                    }
                    if (outcome == "refused") std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(h.server.Stop(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a held connection attempt ends
        over = true;
        for (std::thread& t : clients) t.join();
    }
    std::printf("connections through five stops: %d answered, %d refused\n", answered, refused);
    EXPECT_EQ(lost, (std::map<std::string, int>{}));
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0);
}

// A self-signed certificate for 127.0.0.1 in `folder`, as cert.pem and key.pem.
void SelfSignedCertificate(const std::string& folder) {
    ASSERT_EQ(
        Shell("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + folder + "/key.pem -out " + folder +
              "/cert.pem -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1")
            .second,
        0);
}

TEST(ServiceHostTls, AcceptsTls12AndLaterOnly) {
    Host h("tls", "");
    const std::string cert = h.folder + "/cert.pem", key = h.folder + "/key.pem";
    SelfSignedCertificate(h.folder);
    std::ofstream(h.folder + "/servicehost.config")
        << "TlsCertFile=" << cert << "\nTlsKeyFile=" << key << "\nRequestReadSeconds=2\n";
    h.Start();
    const std::string url = "https://127.0.0.1:" + std::to_string(h.Port()) + "/wsdl/KMVTStruct";
    EXPECT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' --cacert " + cert + " " + url).first, "200");
    const auto [out, rc] = Shell("curl -s -o /dev/null --cacert " + cert + " --tls-max 1.1 " + url);
    EXPECT_NE(rc, 0);
    // A body that stops half-way gets its 408 answer through the TLS session.
    const std::string script = h.folder + "/late.py";
    std::ofstream(script)
        << "import socket, ssl, sys\n"
           "c = ssl.create_default_context(cafile=sys.argv[1])\n"
           "s = c.wrap_socket(socket.create_connection(('127.0.0.1', int(sys.argv[2]))),"
           " server_hostname='127.0.0.1')\n"
           "s.sendall(b'POST /soap/KMVTStruct HTTP/1.1\\r\\nHost: x\\r\\nContent-Length: 100\\r\\n\\r\\n<')\n"
           "s.settimeout(10)\n"
           "print(s.recv(4096).decode().split('\\r\\n')[0])\n";
    EXPECT_EQ(Shell("python3 " + script + " " + cert + " " + std::to_string(h.Port())).first,
              "HTTP/1.1 408 Request Timeout\n");
    // A refused handshake ends with the alert that says why.
    EXPECT_NE(Shell("openssl s_client -connect 127.0.0.1:" + std::to_string(h.Port()) +
                    " -tls1_1 -cipher DEFAULT:@SECLEVEL=0 </dev/null 2>&1")
                  .first.find("alert protocol version"),
              std::string::npos);
    // A client that closes its sending side once its call is sent gets the answer whole, whether it
    // sends its close_notify alert first or closes the TCP connection's sending side alone.
    const std::string halfClose = h.folder + "/halfclose.py";
    std::ofstream(halfClose)
        << "import socket, ssl, sys\n"
           "raw = socket.create_connection(('127.0.0.1', int(sys.argv[2])))\n"
           "incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()\n"
           "tls = ssl.create_default_context(cafile=sys.argv[1]).wrap_bio(incoming, outgoing,"
           " server_hostname='127.0.0.1')\n"
           "def flush(): raw.sendall(outgoing.read())\n"
           "def more():\n"
           "    data = raw.recv(65536)\n"
           "    incoming.write(data) if data else incoming.write_eof()\n"
           "    return data\n"
           "while True:\n"
           "    try:\n"
           "        tls.do_handshake()\n"
           "        break\n"
           "    except ssl.SSLWantReadError:\n"
           "        flush()\n"
           "        more()\n"
           "tls.write(sys.stdin.buffer.read())\n"
           "if sys.argv[3] == 'alert':\n"
           "    try:\n"
           "        tls.unwrap()\n"
           "    except ssl.SSLWantReadError:\n"
           "        pass\n"
           "flush()\n"
           "raw.shutdown(socket.SHUT_WR)\n"
           "answer = b''\n"
           "while True:\n"
           "    try:\n"
           "        data = tls.read(65536)\n"
           "    except ssl.SSLWantReadError:\n"
           "        if more():\n"
           "            continue\n"
           "        break\n"
           "    except ssl.SSLError:\n"
           "        break\n"
           "    if not data:\n"
           "        break\n"
           "    answer += data\n"
           "sys.stdout.buffer.write(answer)\n";
    const std::string body = QuickCall(), callFile = h.folder + "/call.http";
    std::ofstream(callFile, std::ios::binary) << hosttest::PostHead(body.size()) + body;
    for (const char* how : {"alert", "tcp"}) {
        const std::string answer = Shell("python3 " + halfClose + " " + cert + " " +
                                         std::to_string(h.Port()) + " " + how + " < " + callFile)
                                       .first;
        EXPECT_EQ(Outcome(answer), "200") << how << ": " << answer;
        EXPECT_NE(answer.find("GetSearchValResponse"), std::string::npos) << how;
    }
    // A certificate file that is not one: the host does not start.
    std::ofstream(h.folder + "/bad.pem") << "not a certificate";
    std::ofstream(h.folder + "/servicehost.config")
        << "TlsCertFile=" << h.folder << "/bad.pem\nTlsKeyFile=" << key;
    EXPECT_EQ(Shell(Program() + " --folder " + h.folder + " --port 0 2>/dev/null").second, 1);
}

// Three hosts that speak TLS behind nginx with the README's proxy block and its lines for such hosts, each
// host's certificate signed by a CA of the test's and holding the name the lines give: every call through
// nginx is answered.
TEST(ServiceHostTls, HostsThatSpeakTlsBehindNginx) {
    const std::vector<std::string> lines = hostnginx::ReadmeTlsLines();
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    std::smatch name, ca;
    ASSERT_TRUE(std::regex_search(joined, name, std::regex(R"(proxy_ssl_name (\S+);)"))) << joined;
    ASSERT_TRUE(std::regex_search(joined, ca, std::regex(R"(proxy_ssl_trusted_certificate (\S+);)")))
        << joined;
    Host proxy("tlsproxy", "");
    const std::string dir = proxy.folder;
    auto openssl = [&](const std::string& args) {
        EXPECT_EQ(Shell("cd " + dir + " && openssl " + args + " >/dev/null 2>&1").second, 0) << args;
    };
    openssl("req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=qo-test-ca");
    openssl("req -newkey rsa:2048 -nodes -keyout host.key -out host.csr -subj /CN=" + name[1].str());
    std::ofstream(dir + "/host.ext") << "subjectAltName=DNS:" + name[1].str() + "\n";
    openssl(
        "x509 -req -in host.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out host.pem -days 2 -extfile "
        "host.ext");
    std::vector<std::unique_ptr<Host>> hosts;
    std::vector<int> ports;
    for (int i = 0; i < 3; ++i) {
        hosts.push_back(
            std::make_unique<Host>("tls" + std::to_string(i),
                                   "TlsCertFile=" + dir + "/host.pem\nTlsKeyFile=" + dir + "/host.key\n"));
        hosts.back()->Start();
        ports.push_back(hosts.back()->Port());
    }
    std::vector<std::string> tls;
    for (const std::string& line : lines)
        tls.push_back(platform::StringReplace(line, ca[1].str(), dir + "/ca.pem"));
    hostnginx::Nginx nginx(ports, dir, tls);
    const std::string request = dir + "/call.xml";
    std::ofstream(request) << QuickCall();
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 5; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < 6; ++i) {
                const std::string out = Shell("curl -s --data-binary @" + request + " http://" +
                                              nginx.Address() + "/soap/KMVTStruct")
                                            .first;
                if (out.find("GetSearchValResponse") != std::string::npos) ++answered;
            }
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(answered.load(), 30) << Shell("cat " + nginx.ErrorLog()).first;
}

// A host that serves plain HTTP on every address says so at start; one on one address, or with TLS, does not.
TEST(ServiceHostTls, PlainHttpOnEveryAddressIsLogged) {
    Host certs("plaincerts", "");
    SelfSignedCertificate(certs.folder);
    const std::string tls =
        "TlsCertFile=" + certs.folder + "/cert.pem\nTlsKeyFile=" + certs.folder + "/key.pem\n";
    const struct {
        std::string config;
        bool logged;
    } cases[] = {
        {"Listen=0.0.0.0\n", true}, {"Listen=127.0.0.1\n", false}, {"Listen=0.0.0.0\n" + tls, false}};
    const std::string line =
        "Plain HTTP is served on every address of this machine (Listen=0.0.0.0, no TLS): passwords and "
        "session "
        "keys cross the network in the clear";
    for (const auto& c : cases) {
        Host h("plain", c.config);
        h.StartLogged();
        EXPECT_EQ(h.server.Stop(), 0);
        ASSERT_EQ(LinesWith(h.Log(), "Stopping on signal"), 1) << c.config;
        EXPECT_EQ(LinesWith(h.Log(), line), c.logged ? 1 : 0) << c.config;
    }
}

// The processor time a process has used so far (user and system), in milliseconds.
int64_t ProcessorMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the program's name in parentheses: the state (field 3), ..., utime (14) and stime (15).
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    int64_t ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stoll(field);
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Connections stalled in every state of the relay, on a plain host and on one that speaks TLS: a TLS
// handshake begun with one byte, a request head and a body stopped part-way, the answers to 200 calls
// sent at once that their client does not read, and a connection closed after its answer that its client
// neither reads nor closes. While they wait, and after the idle limit has passed (which once left a
// stalled handshake polled without end), each host takes no more than a tenth of a core, other clients'
// calls are answered as fast as without them, and every stalled connection is then closed by the limit
// it meets (the idle limit, the HTTP layer's read time-out of a body, the stall limit of an answer).
TEST(ServiceHostRelay, StalledConnectionsCostNoProcessorTime) {
    const std::string limits = "IdleSeconds=2\nFirstByteSeconds=30\nRequestReadSeconds=30\n";
    Host plain("stallplain", limits), tls("stalltls", "");
    SelfSignedCertificate(tls.folder);
    const std::string cert = tls.folder + "/cert.pem";
    std::ofstream(tls.folder + "/servicehost.config")
        << limits << "TlsCertFile=" << cert << "\nTlsKeyFile=" << tls.folder << "/key.pem\n";
    plain.Start();
    tls.Start();
    const std::string stall = plain.folder + "/stall.py", request = plain.folder + "/call.xml";
    std::ofstream(request) << QuickCall();
    std::ofstream(stall)
        << "import socket, ssl, sys, time\n"
           "port, cert, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])\n"
           "context = ssl.create_default_context(cafile=cert) if cert != '-' else None\n"
           "def connect(receiveBuffer=0, tls=True):\n"
           "    s = socket.socket()\n"
           "    if receiveBuffer:\n"
           "        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receiveBuffer)\n"
           "    s.connect(('127.0.0.1', port))\n"
           "    return context.wrap_socket(s, server_hostname='127.0.0.1') if context and "
           "tls else s\n"
           "call = open(sys.argv[4], 'rb').read()\n"
           "post = b'POST /soap/KMVTStruct HTTP/1.1\\r\\nHost: x\\r\\n'\n"
           "call = post + b'Content-Length: %d\\r\\n\\r\\n' % len(call) + call\n"
           "held = {}\n"
           "if context:\n"
           "    held['handshake'] = connect(tls=False)\n"
           "    held['handshake'].send(b'\\x16')\n"
           "held['head'] = connect()\n"
           "held['head'].sendall(post + b'Content-Le')\n"
           "held['body'] = connect()\n"
           "held['body'].sendall(post + b'Content-Length: 100\\r\\n\\r\\n<')\n"
           "held['answer'] = connect(4096)\n"
           "held['answer'].sendall(call * 200)\n"
           "held['closing'] = connect()\n"
           "held['closing'].sendall(call.replace(b'Host: x', b'Host: x\\r\\nConnection: close'))\n"
           "print('stalled', flush=True)\n"
           "time.sleep(seconds)\n"
           "ended = []\n"
           "for name, s in held.items():\n"
           "    s.setblocking(False)\n"
           "    try:\n"
           "        while s.recv(65536):\n"
           "            pass\n"
           "        ended.append(name)\n"
           "    except (BlockingIOError, ssl.SSLWantReadError):\n"
           "        pass\n"
           "    except OSError:\n"
           "        ended.append(name)\n"
           "print(' '.join(ended), flush=True)\n";
    const struct Side {
        Host* host;
        std::string scheme, options;
    } sides[] = {{&plain, "http", ""}, {&tls, "https", "--cacert " + cert + " "}};
    // 30 calls on one kept-alive connection: their time in milliseconds.
    auto probe = [&](const Side& side) {
        std::string urls;
        for (int i = 0; i < 30; ++i)
            urls += " -o /dev/null " + side.scheme + "://127.0.0.1:" + std::to_string(side.host->Port()) +
                    "/soap/KMVTStruct";
        const auto start = std::chrono::steady_clock::now();
        const std::string codes =
            Shell("curl -s " + side.options + "-w '%{http_code}\\n' --data-binary @" + request + urls).first;
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        std::string answered;
        for (int i = 0; i < 30; ++i) answered += "200\n";
        EXPECT_EQ(codes, answered) << side.scheme;
        return ms;
    };
    // The processor time of both hosts over 700 ms.
    auto processor = [&] {
        const int64_t before[2] = {ProcessorMs(plain.server.Pid()), ProcessorMs(tls.server.Pid())};
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return std::pair<int64_t, int64_t>{ProcessorMs(plain.server.Pid()) - before[0],
                                           ProcessorMs(tls.server.Pid()) - before[1]};
    };
    const int64_t unstalled[2] = {probe(sides[0]), probe(sides[1])};
    FILE* stalls[2];
    for (int i = 0; i < 2; ++i) {
        stalls[i] = popen(("python3 " + stall + " " + std::to_string(sides[i].host->Port()) + " " +
                           (i == 0 ? std::string("-") : cert) + " 3.2 " + request)
                              .c_str(),
                          "r");
        char line[256] = "";
        ASSERT_TRUE(std::fgets(line, sizeof line, stalls[i])) << sides[i].scheme;
        EXPECT_STREQ(line, "stalled\n");
    }
    const auto stalled = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(stalled + std::chrono::milliseconds(250));
    const auto waiting = processor();
    const int64_t during[2] = {probe(sides[0]), probe(sides[1])};
    std::this_thread::sleep_until(stalled + std::chrono::milliseconds(2400));
    const auto after = processor();
    std::string ended[2];
    for (int i = 0; i < 2; ++i) {
        char line[256] = "";
        if (std::fgets(line, sizeof line, stalls[i])) ended[i] = line;
        pclose(stalls[i]);
    }
    std::printf(
        "stalled connections: processor time %lld ms (plain) and %lld ms (TLS) in 700 ms while they wait, "
        "%lld and %lld ms in 700 ms after the idle limit; 30 calls took %lld and %lld ms without them, "
        "%lld and %lld ms beside them\n",
        static_cast<long long>(waiting.first), static_cast<long long>(waiting.second),
        static_cast<long long>(after.first), static_cast<long long>(after.second),
        static_cast<long long>(unstalled[0]), static_cast<long long>(unstalled[1]),
        static_cast<long long>(during[0]), static_cast<long long>(during[1]));
    // A relay that spins on a stalled connection takes the whole window (about 700 ms); one that waits
    // takes next to nothing. The bound leaves room for what an instrumented host on two busy cores spends
    // meanwhile (up to 80 ms of TLS work has been seen there).
    for (const int64_t ms : {waiting.first, waiting.second, after.first, after.second}) EXPECT_LE(ms, 175);
    for (int i = 0; i < 2; ++i) EXPECT_LE(during[i], 2 * unstalled[i] + 200) << sides[i].scheme;
    EXPECT_EQ(ended[0], "head body answer closing\n");
    EXPECT_EQ(ended[1], "handshake head body answer closing\n");
}

}  // namespace
