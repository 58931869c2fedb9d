// The service host under load, against bad clients and over TLS, each on a host of its own: 50 clients
// calling at once for 20 seconds all answered, connections from one address beyond the limit refused
// while the host keeps serving, a client sending a byte every two seconds cut at the read limit and a
// client gone in the middle of its body while others are served, TLS 1.2 and later accepted with the
// test certificate and TLS 1.1 refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Soap.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/support/ChildServer.h"

namespace {

namespace fs = std::filesystem;
using hosttest::Program;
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
    int Port() const { return std::stoi(server.Address().substr(server.Address().rfind(':') + 1)); }
    std::string folder;
    testsupport::ChildServer server;
};

// The WSDL's HTTP status through curl.
std::string WsdlStatus(const Host& h) {
    return Shell("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(h.Port()) +
                 "/wsdl/KMVTStruct")
        .first;
}

// A TCP connection to the host.
int Connect(const Host& h) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(h.Port()));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the host closed the connection (without an answer) within `ms` milliseconds.
bool ClosedByHost(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return poll(&p, 1, ms) > 0 && recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

bool SendText(int fd, const std::string& text) {
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// The head of a SOAP request whose body is `length` bytes long.
std::string RequestHead(size_t length) {
    return "POST /soap/KMVTStruct HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

TEST(ServiceHostLoad, FiftyClientsCallingForTwentySecondsAreAllAnswered) {
    Host h("load", "MaxConnectionsPerAddress=64\nWorkers=4\n");
    h.Start();
    const std::string req = h.folder + "/req.xml";
    std::ofstream(req) << platform::SoapEnvelope("urn:uKMVTStruct-KMVTStruct", "GetSearchVal",
                                                 {{"s", "<r sessionid=\"x\"/>"}});
    const std::string url = "http://127.0.0.1:" + std::to_string(h.Port()) + "/soap/KMVTStruct";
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

TEST(ServiceHostLoad, ConnectionsBeyondTheLimitsAreRefused) {
    struct Case {
        const char* config;
        int connections, refused;
    };
    // The per-address limit set low, and the defaults (32 per address) under 300 connections.
    for (const Case& c : {Case{"MaxConnectionsPerAddress=8\n", 20, 12}, Case{"", 300, 268}}) {
        Host h("conns", c.config);
        h.Start();
        std::vector<int> fds;
        for (int i = 0; i < c.connections; ++i) {
            const int fd = Connect(h);
            ASSERT_GE(fd, 0);
            fds.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int closedByHost = 0;
        for (int fd : fds) closedByHost += ClosedByHost(fd, 0);
        EXPECT_EQ(closedByHost, c.refused) << c.connections;
        for (int fd : fds) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(WsdlStatus(h), "200") << c.connections;
    }
}

TEST(ServiceHostLoad, ASlowClientIsCutAtTheReadLimitWhileOthersAreServed) {
    Host h("slow", "RequestReadSeconds=3\n");
    h.Start();
    const int fd = Connect(h);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendText(fd, RequestHead(1000)));
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    // One byte every two seconds: under the idle limit, over the read limit after the second byte.
    for (int i = 0; i < 6 && !closed; ++i) {
        if (!SendText(fd, "<")) {
            closed = true;
            break;
        }
        EXPECT_EQ(WsdlStatus(h), "200") << "others are served meanwhile";
        closed = ClosedByHost(fd, 2000);
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    close(fd);
    EXPECT_TRUE(closed);
    EXPECT_GE(seconds, 3);
    EXPECT_LE(seconds, 8);
}

TEST(ServiceHostLoad, AClientGoneMidBodyLeavesTheHostServing) {
    Host h("gone", "");
    h.Start();
    const std::string body =
        platform::SoapEnvelope("urn:uKMVTStruct-KMVTStruct", "GetSearchVal", {{"s", "<r sessionid=\"x\"/>"}});
    for (int i = 0; i < 5; ++i) {
        const int fd = Connect(h);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendText(fd, RequestHead(body.size()) + body.substr(0, body.size() / 2)));
        close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(WsdlStatus(h), "200");
    const auto [out, rc] = Shell("curl -s -o /dev/null -w '%{http_code}' --data-binary '" + body +
                                 "' http://127.0.0.1:" + std::to_string(h.Port()) + "/soap/KMVTStruct");
    EXPECT_EQ(out, "200");
}

TEST(ServiceHostTls, AcceptsTls12AndLaterOnly) {
    Host h("tls", "");
    const std::string cert = h.folder + "/cert.pem", key = h.folder + "/key.pem";
    ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                    " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1")
                  .second,
              0);
    std::ofstream(h.folder + "/servicehost.config")
        << "TlsCertFile=" << cert << "\nTlsKeyFile=" << key << "\n";
    h.Start();
    const std::string url = "https://127.0.0.1:" + std::to_string(h.Port()) + "/wsdl/KMVTStruct";
    EXPECT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' --cacert " + cert + " " + url).first, "200");
    const auto [out, rc] = Shell("curl -s -o /dev/null --cacert " + cert + " --tls-max 1.1 " + url);
    EXPECT_NE(rc, 0);
    // A certificate file that is not one: the host does not start.
    std::ofstream(h.folder + "/bad.pem") << "not a certificate";
    std::ofstream(h.folder + "/servicehost.config")
        << "TlsCertFile=" << h.folder << "/bad.pem\nTlsKeyFile=" << key;
    EXPECT_EQ(Shell(Program() + " --folder " + h.folder + " --port 0 2>/dev/null").second, 1);
}

}  // namespace
