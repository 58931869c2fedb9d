// The service host under load and over TLS, each on a host of its own: 50 clients calling at once all
// answered, connections from one address beyond the limit refused while the host keeps serving, TLS 1.2
// and later accepted with the test certificate and TLS 1.1 refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

TEST(ServiceHostLoad, FiftyClientsAtOnceAreAllAnswered) {
    Host h("load", "MaxConnectionsPerAddress=64\nWorkers=4\n");
    h.Start();
    const std::string req = h.folder + "/req.xml";
    std::ofstream(req) << platform::SoapEnvelope("urn:uKMVTStruct-KMVTStruct", "GetSearchVal",
                                                 {{"s", "<r sessionid=\"x\"/>"}});
    const std::string url = "http://127.0.0.1:" + std::to_string(h.Port()) + "/soap/KMVTStruct";
    std::string urls;
    for (int i = 0; i < 10; ++i) urls += " -o /dev/null " + url;
    std::atomic<int> ok{0}, failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 50; ++c) {
        clients.emplace_back([&] {
            // One client: ten calls in a row on one kept-alive connection.
            const std::string out = Shell("curl -s -w '%{http_code}\\n' --data-binary @" + req + urls).first;
            for (size_t at = 0; at + 3 < out.size() + 1; at += 4)
                (out.compare(at, 3, "200") == 0 ? ok : failed)++;
        });
    }
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(ok.load(), 500);
    EXPECT_EQ(failed.load(), 0);
}

TEST(ServiceHostLoad, ConnectionsBeyondThePerAddressLimitAreRefused) {
    Host h("conns", "MaxConnectionsPerAddress=8\n");
    h.Start();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(h.Port()));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    std::vector<int> fds;
    for (int i = 0; i < 20; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        fds.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int closedByHost = 0;
    for (int fd : fds) {
        pollfd p{fd, POLLIN, 0};
        char c;
        if (poll(&p, 1, 0) > 0 && recv(fd, &c, 1, MSG_DONTWAIT) <= 0) ++closedByHost;
    }
    EXPECT_EQ(closedByHost, 12);
    for (int fd : fds) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(h.Port()) +
                    "/wsdl/KMVTStruct")
                  .first,
              "200");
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
