// The test launcher of the fake Git host: start, listening line, token, faults, request log, stop.
#include "tests/support/FakeGitHost.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using testsupport::FakeGitHost;
using testsupport::FakeGitHostOptions;

namespace {

int PortOf(const std::string& baseUrl) {
    return std::atoi(baseUrl.substr(baseUrl.rfind(':') + 1).c_str());
}

// One plain HTTP/1.0 GET on 127.0.0.1; returns the whole answer (status line, headers, body).
std::string Get(int port, const std::string& path, const std::string& token = "") {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // A failed socket, connect or write gives an empty answer. StatusLine keeps it empty, so the
    // comparison with an expected status line fails in the test itself.
    if (fd < 0) return "";
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return "";
    }
    // An HTTP/1.0 request without keep-alive lets the server mark the end of its answer by closing
    // the connection; the read loop below runs until that close.
    std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
    req += "\r\n";
    if (write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) {
        close(fd);
        return "";
    }
    std::string answer;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
    close(fd);
    return answer;
}

std::string StatusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

class FakeGitHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it has to be a writable copy and not a
        // pointer to the literal.
        char pattern[] = "/tmp/fakegit-launch-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(FakeGitHostTest, ServesTheSampleRepositoryWithTokenCheck) {
    FakeGitHostOptions o;
    o.token = "launcher-token";
    o.logFile = dir_ + "/requests.log";
    FakeGitHost host(o);
    host.Start();
    ASSERT_TRUE(host.Running());
    // rfind with position 0 can match at the start alone, so the result 0 means "begins with this
    // prefix".
    EXPECT_EQ(0u, host.BaseUrl().rfind("http://127.0.0.1:", 0)) << host.BaseUrl();
    EXPECT_EQ(host.BaseUrl() + "/repos/zantro/ZantroReleases/contents/", host.ContentsUrl());
    int port = PortOf(host.BaseUrl());

    std::string listing = Get(port, "/repos/zantro/ZantroReleases/contents/Version%2011.3", "launcher-token");
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(listing));
    EXPECT_NE(std::string::npos, listing.find("\"path\": \"Version 11.3/Release10\""));
    EXPECT_EQ("HTTP/1.1 401 Unauthorized", StatusLine(Get(port, "/repos/zantro/ZantroReleases/contents/")));

    // Asked without the token and still answered with 200, while the contents path above gave 401.
    std::string raw = Get(port, "/raw/zantro/ZantroReleases/main/SamplePlugin/pluginreadme.txt");
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(raw));
    EXPECT_NE(std::string::npos, raw.find("\r\n\r\nSample order plugin"));

    host.Stop();
    EXPECT_FALSE(host.Running());
    std::ifstream log(o.logFile);
    std::stringstream text;
    text << log.rdbuf();
    // Shows that the log was written and read. Without this match the next check would also pass
    // on an empty text.
    EXPECT_NE(std::string::npos, text.str().find("\"token\": true"));
    EXPECT_EQ(std::string::npos, text.str().find("launcher-token"));  // the token is never written down
}

TEST_F(FakeGitHostTest, InjectsFaultsFromOptionsAndFile) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the host starts.
    std::ofstream(dir_ + "/faults.json") << R"({"faults": [{"kind": "404", "path": "Version 11.4"}]})";
    FakeGitHostOptions o;
    o.faultsFile = dir_ + "/faults.json";
    // Written as status, equals sign and decoded path below contents/; the request further down
    // asks for the same path with %20.
    o.faults = {"500=Version 11.3/Release2"};
    FakeGitHost host(o);
    host.Start();
    int port = PortOf(host.BaseUrl());
    EXPECT_EQ("HTTP/1.1 500 Internal Server Error",
              StatusLine(Get(port, "/repos/zantro/ZantroReleases/contents/Version%2011.3/Release2")));
    EXPECT_EQ("HTTP/1.1 404 Not Found",
              StatusLine(Get(port, "/repos/zantro/ZantroReleases/contents/Version%2011.4")));
    // The parent of the faulty Release2 folder still answers normally, so a fault on a path does
    // not spread upwards.
    EXPECT_EQ("HTTP/1.1 200 OK",
              StatusLine(Get(port, "/repos/zantro/ZantroReleases/contents/Version%2011.3")));
}

TEST_F(FakeGitHostTest, ServesTlsWithASelfSignedCertificate) {
    FakeGitHostOptions o;
    // The certificate has to be made before the host is built from these options. No request
    // follows; the https prefix of the base URL is what is checked.
    testsupport::MakeSelfSignedCertificate(dir_, o.tlsCert, o.tlsKey);
    FakeGitHost host(o);
    host.Start();
    EXPECT_EQ(0u, host.BaseUrl().rfind("https://127.0.0.1:", 0)) << host.BaseUrl();
}

TEST_F(FakeGitHostTest, StartFailsClearlyOnABadRoot) {
    FakeGitHostOptions o;
    o.root = dir_ + "/missing";
    FakeGitHost host(o);
    EXPECT_THROW(host.Start(), std::runtime_error);
    EXPECT_FALSE(host.Running());
}

}  // namespace
