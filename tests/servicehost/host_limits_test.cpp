// The service host under load, against bad clients, behind a proxy and over TLS, each on a host of its
// own: 50 clients calling at once for 20 seconds all answered; connections beyond the per-address limit
// answered 503 with Retry-After and those beyond the total waiting, none reset; headers trickled by as
// many connections as one address may open cut at the read limit while others are served; a body
// trickled past the read limit, or stopped half-way, answered 408 before the close; a client gone in the
// middle of its body while others are served; a trusted proxy's forwarded client counted instead of the
// proxy and its forwarded address named by the WSDL; TLS 1.2 and later accepted with the test
// certificate, TLS 1.1 refused, and the 408 answer sent through TLS too; requests of ambiguous framing
// answered 400 and closed; an idle flood from one address keeping no other waiting; silent connections
// closed at the first-byte limit; connections opened as the host stops answered or refused, never reset
// (the raw client's connection to its own port, once the stopped host's port is free, counted as refused).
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
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Soap.h"
#include "tests/servicehost/HostTestSupport.h"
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

// Headers sent a byte a second by as many connections as one address may open: each is cut once the read
// limit has passed, while another address is served at once and this one is answered 503 until the slow
// connections are gone.
TEST(ServiceHostLoad, SlowHeadersAreCutWhileOthersAreServed) {
    Host h("slowheads", "RequestReadSeconds=3\n");
    h.Start();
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
        lastCut =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (firstCut == 0) firstCut = lastCut;
    };
    for (size_t sent = 0; std::count(open.begin(), open.end(), true) > 0 && sent < head.size(); ++sent) {
        for (size_t i = 0; i < slow.size(); ++i)
            if (open[i] && !SendText(slow[i], head.substr(sent, 1))) cut(i);
        if (sent == 0) {
            const std::string other = Shell("curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.2 " +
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
    EXPECT_EQ(std::count(open.begin(), open.end(), true), 0);
    EXPECT_GE(firstCut, 3000);
    EXPECT_LE(lastCut, 6000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(WsdlStatus(h), "200") << "this address is served again";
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
// of that client is in progress, and its forwarded scheme and host make the WSDL's address. From any other
// peer those headers count for nothing.
TEST(ServiceHostLoad, TrustedProxiesForwardTheClientAndTheAddress) {
    Host h("proxy", "TrustedProxies = 127.0.0.1, ::1\nMaxConnectionsPerAddress=2\n");
    h.Start();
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

// Lines of a host's log that hold `text`.
int LinesWith(const std::string& log, const std::string& text) {
    const std::string bytes = hosttest::FileOnceItHolds(log, text);
    int n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
    return n;
}

// Requests whose headers leave in doubt where the body ends, each sent whole with a second request behind
// it: one 400 answer, then the close; neither the call of the body nor the request behind it runs. A
// chunked request and one with its length given twice alike are served.
TEST(ServiceHostFraming, AmbiguousFramingIsAnswered400AndClosed) {
    Host h("framing", "");
    h.StartLogged();
    const std::string call = QuickCall(), behind = "GET /wsdl/KMVTStruct HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string head = "POST /soap/KMVTStruct HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n";
    const std::string length = "Content-Length: " + std::to_string(call.size()) + "\r\n";
    char chunk[16];
    std::snprintf(chunk, sizeof chunk, "%zx\r\n", call.size());
    const std::string chunked = chunk + call + "\r\n0\r\n\r\n";
    const struct {
        const char* form;
        std::string request;
        const char* fault;  // empty: served
    } cases[] = {
        {"two different lengths", head + length + "Content-Length: 5\r\n\r\n" + call + behind,
         "Content-Length is not one decimal length"},
        {"a length and chunks", head + length + "Transfer-Encoding: chunked\r\n\r\n" + chunked + behind,
         "Content-Length together with Transfer-Encoding"},
        {"a coding not ending in chunked", head + "Transfer-Encoding: gzip\r\n\r\n" + call + behind,
         "Transfer-Encoding does not end in chunked"},
        {"chunks", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked, ""},
        {"the same length twice", head + length + length + "\r\n" + call, ""},
    };
    int served = 0;
    for (const auto& c : cases) {
        const int fd = Connect(h);
        ASSERT_TRUE(SendText(fd, c.request)) << c.form;
        const std::string answer = ReadAnswer(fd, 5000);
        if (*c.fault == 0) {
            ++served;
            EXPECT_EQ(Outcome(answer), "200") << c.form << ": " << answer;
            close(fd);
            continue;
        }
        EXPECT_EQ(Outcome(answer), "400") << c.form << ": " << answer;
        EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << c.form;
        EXPECT_NE(answer.find("<faultcode>SOAP-ENV:Client</faultcode><faultstring>Bad request framing: " +
                              std::string(c.fault) + "</faultstring>"),
                  std::string::npos)
            << c.form << ": " << answer;
        const std::string after = ReadAnswer(fd, 3000);
        EXPECT_TRUE(after == "<closed>" || after == "<reset>") << c.form << ": " << after;
        close(fd);
    }
    // Only the served requests ran their call (the log is whole once the stop is in it).
    EXPECT_EQ(h.server.Stop(), 0);
    ASSERT_EQ(LinesWith(h.Log(), "Stopping on signal"), 1);
    EXPECT_EQ(LinesWith(h.Log(), "GetSearchVal 200 "), served);
    EXPECT_EQ(LinesWith(h.Log(), "- 400 "), 3);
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

TEST(ServiceHostTls, AcceptsTls12AndLaterOnly) {
    Host h("tls", "");
    const std::string cert = h.folder + "/cert.pem", key = h.folder + "/key.pem";
    ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                    " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1")
                  .second,
              0);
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
    // A certificate file that is not one: the host does not start.
    std::ofstream(h.folder + "/bad.pem") << "not a certificate";
    std::ofstream(h.folder + "/servicehost.config")
        << "TlsCertFile=" << h.folder << "/bad.pem\nTlsKeyFile=" << key;
    EXPECT_EQ(Shell(Program() + " --folder " + h.folder + " --port 0 2>/dev/null").second, 1);
}

}  // namespace
