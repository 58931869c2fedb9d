// The service host as a program, driven by curl: a call answered in its envelope, the WSDL it serves, and
// the refusals of bad requests (not XML, unknown operations and paths, wrong methods, an oversized body,
// oversized headers, a body that does not arrive in time: 408), with other clients served meanwhile; a second
// host on a port in use fails to start; the session key folder is made private, and a host whose folder
// others may read does not start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Soap.h"
#include "servicehost/HostSettings.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/support/ChildServer.h"

namespace {

namespace fs = std::filesystem;
using hosttest::Program;
using hosttest::Shell;

class ServiceHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ =
            new std::string((fs::temp_directory_path() / ("qo-host-" + std::to_string(getpid()))).string());
        fs::create_directories(*folder_);
        std::ofstream(*folder_ + "/servicehost.config") << "# test host\nRequestReadSeconds = 2\nWorkers=2\n";
        host_ = new testsupport::ChildServer;
        host_->Start({Program(), "--folder", *folder_, "--port", "0"}, "service host");
    }
    static void TearDownTestSuite() {
        delete host_;
        fs::remove_all(*folder_);
        delete folder_;
    }
    static std::string Url(const std::string& path) { return "http://" + host_->Address() + path; }
    static int PortOf() { return std::stoi(host_->Address().substr(host_->Address().rfind(':') + 1)); }
    // POSTs the file `body` to /soap/KMVTStruct: the answer followed by a line with the status.
    static std::string Post(const std::string& bodyFile, const std::string& path = "/soap/KMVTStruct") {
        return Shell("curl -s -w '\\n%{http_code}' -H 'Content-Type: text/xml' --data-binary @" + bodyFile +
                     " " + Url(path))
            .first;
    }
    static std::string File(const std::string& name, const std::string& text) {
        const std::string path = *folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string* folder_;
    static testsupport::ChildServer* host_;
};
std::string* ServiceHost::folder_ = nullptr;
testsupport::ChildServer* ServiceHost::host_ = nullptr;

const char* const kEnvelope =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>";

TEST_F(ServiceHost, AnswersACallInItsEnvelopeAndServesTheWsdl) {
    const std::string req =
        File("load.xml",
             platform::SoapEnvelope("urn:uKMVTStruct-KMVTStruct", "DoFormLoad",
                                    {{"xml", "<root qopapp=\"app1\" recordid=\"0\" transid=\"sinv\"/>"}}));
    EXPECT_EQ(Post(req),
              std::string(kEnvelope) +
                  "<NS1:DoFormLoadResponse xmlns:NS1=\"urn:uKMVTStruct-KMVTStruct\"><return>*$*{&quot;"
                  "error&quot;:[{&quot;msg&quot;:&quot;Sessionid not specified in DoFormLoad&quot;}]}"
                  "</return></NS1:DoFormLoadResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>\n200");
    const auto [wsdl, rc] = Shell("curl -s " + Url("/wsdl/KMVTStruct"));
    ASSERT_EQ(rc, 0);
    const platform::TWsdlPort port = platform::ReadWsdlPort(wsdl, "KMVTStructservice", "KMVTStructPort");
    EXPECT_EQ(port.Address, Url("/soap/KMVTStruct"));
    // The platform's own SOAP client calls the host from the served WSDL.
    platform::THTTPRIO rio;
    rio.WSDLLocation = Url("/wsdl/KMVTStruct");
    rio.Service = "KMVTStructservice";
    rio.Port = "KMVTStructPort";
    EXPECT_EQ(rio.Invoke("GetSearchVal", {{"s", "<r sessionid=\"x\"/>"}}),
              "<error>qopapp tag not specified in call to GetSearchVal WebService</error>");
}

TEST_F(ServiceHost, RefusesBadRequestsAsDecided) {
    struct Case {
        std::string body, path, expectedEnd;
    } cases[] = {
        {"not xml", "/soap/KMVTStruct", "</SOAP-ENV:Envelope>\n500"},
        {std::string(kEnvelope) + "<NoSuch/></SOAP-ENV:Body></SOAP-ENV:Envelope>", "/soap/KMVTStruct",
         "<faultstring>Operation NoSuch is not part of "
         "KMVTStruct</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body>"
         "</SOAP-ENV:Envelope>\n500"},
        {"<x/>", "/soap/Other", "Not found\n\n404"},
        {"<x/>", "/", "Not found\n\n404"},
    };
    for (const Case& c : cases) {
        const std::string out = Post(File("case.xml", c.body), c.path);
        EXPECT_TRUE(out.size() >= c.expectedEnd.size() &&
                    out.compare(out.size() - c.expectedEnd.size(), c.expectedEnd.size(), c.expectedEnd) == 0)
            << out;
    }
    EXPECT_NE(Post(File("case.xml", "not xml"))
                  .find("<faultcode>SOAP-ENV:Client</faultcode><faultstring>Malformed "
                        "SOAP envelope: "),
              std::string::npos);
    EXPECT_EQ(Shell("curl -s -w '%{http_code}' " + Url("/soap/KMVTStruct")).first, "Method not allowed\n405");
    EXPECT_EQ(Shell("curl -s -w '%{http_code}' -X POST " + Url("/wsdl/KMVTStruct")).first,
              "Method not allowed\n405");

    // 17 MiB: refused with 413 while reading.
    const std::string big = *folder_ + "/big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        out << std::string(17 * 1024 * 1024, 'x');
    }
    const std::string large = Post(big);
    EXPECT_NE(large.find("Request body larger than 16777216 bytes"), std::string::npos)
        << large.substr(0, 300);
    EXPECT_EQ(large.substr(large.size() - 3), "413");
    // The same body sent chunked, without a length in front.
    const std::string chunked =
        Shell("curl -s -w '\\n%{http_code}' -H 'Transfer-Encoding: chunked' --data-binary @" + big + " " +
              Url("/soap/KMVTStruct"))
            .first;
    EXPECT_EQ(chunked.substr(chunked.size() - 3), "413");

    // Headers of 100 KiB are refused by the per-connection memory limit.
    const std::string header = File("header.txt", "X-Big: " + std::string(100 * 1024, 'h') + "\r\n");
    const std::string headers =
        Shell("curl -s -o /dev/null -w '%{http_code}' -H @" + header + " " + Url("/wsdl/KMVTStruct")).first;
    EXPECT_TRUE(headers == "431" || headers == "413" || headers == "000") << headers;
}

TEST_F(ServiceHost, ASlowBodyEndsAtTheReadLimitWhileOthersAreServed) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(PortOf()));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string head = "POST /soap/KMVTStruct HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n";
    ASSERT_EQ(send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    const auto start = std::chrono::steady_clock::now();
    std::string answer;
    for (int i = 0; i < 20 && answer.empty(); ++i) {
        send(fd, "x", 1, MSG_NOSIGNAL);
        // Another client is served while this one trickles.
        if (i == 1) {
            const std::string other =
                Shell("curl -s -o /dev/null -w '%{http_code}' " + Url("/wsdl/KMVTStruct")).first;
            EXPECT_EQ(other, "200");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) answer.assign(buf, static_cast<size_t>(n));
        if (n == 0) answer = "closed";
    }
    close(fd);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    // At the read limit the host answers 408 and closes the connection; nothing was run.
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("Request not received within 2 seconds"), std::string::npos) << answer;
    EXPECT_LE(seconds.count(), 5);
}

TEST_F(ServiceHost, ASecondHostOnAPortInUseFailsToStart) {
    const auto [out, rc] =
        Shell(Program() + " --folder " + *folder_ + " --port " + std::to_string(PortOf()) + " 2>/dev/null");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("Cannot listen on 127.0.0.1:" + std::to_string(PortOf())), std::string::npos) << out;
    const auto [usage, urc] = Shell(Program() + " --port 1 2>/dev/null");
    EXPECT_EQ(urc, 1);
    EXPECT_NE(usage.find("Usage: qo_service --folder DIR"), std::string::npos);
}

// The usage names both modes and their options: asked for, it is the answer and the exit status is 0;
// without a mode's options or for a mode the program does not have, it follows the reason and the status
// is 1.
TEST(ServiceHostUsage, NamesBothModesAndTheirOptions) {
    struct UsageCase {
        const char* arguments;
        int status;
        const char* before;  // what the usage follows
    };
    const UsageCase cases[] = {
        {"--help", 0, ""}, {"", 1, ""}, {"update-shema", 1, "Unknown mode update-shema\n"}};
    for (const UsageCase& c : cases) {
        const auto [out, status] = Shell(Program() + " " + c.arguments + " 2>/dev/null");
        EXPECT_EQ(status, c.status) << c.arguments;
        EXPECT_EQ(out, std::string(c.before) + kServiceHostUsage + "\n") << c.arguments;
    }
    for (const char* option :
         {"--folder DIR", "--listen ADDR", "--port N", "update-schema --folder DIR --connection NAME"})
        EXPECT_NE(std::string(kServiceHostUsage).find(option), std::string::npos) << option;
}

TEST(ServiceHostStop, SigtermExitsZero) {
    const std::string folder =
        (fs::temp_directory_path() / ("qo-host-stop-" + std::to_string(getpid()))).string();
    fs::create_directories(folder);
    testsupport::ChildServer host;
    host.Start({Program(), "--folder", folder, "--port", "0"}, "service host");  // waits for its first line
    EXPECT_EQ(host.Address().rfind("127.0.0.1:", 0), 0u) << host.Address();
    EXPECT_EQ(host.Stop(), 0);  // SIGTERM, then its exit status
    fs::remove_all(folder);
}

// SIGTERM, SIGINT and SIGHUP (a closed terminal) each stop the host as a stop does: the log says so and
// the exit status is 0.
TEST(ServiceHostStop, EveryStopSignalStopsGracefully) {
    const std::string folder =
        (fs::temp_directory_path() / ("qo-host-signals-" + std::to_string(getpid()))).string();
    fs::create_directories(folder);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string log = folder + "/host" + std::to_string(signal) + ".log";
        testsupport::ChildServer host;
        host.Start(hosttest::HostCommand(folder, {}, log), "service host");
        EXPECT_EQ(host.Kill(signal), 0) << signal;
        EXPECT_NE(hosttest::FileOnceItHolds(log, "Stopping on signal")
                      .find("Stopping on signal " + std::to_string(signal) + "\n"),
                  std::string::npos)
            << signal;
    }
    fs::remove_all(folder);
}

// The session key folders ("Zantro", the session folders, and "zantro", their exchange folders, under the
// program folder or under QO_SESSION_KEY_FOLDER): a missing one is made with mode 700 at start; one that
// group or others may read, write or enter stops the start with the reason and exit status 1, and is left
// as it was.
TEST(ServiceHostKeyFolder, MadePrivateAndRefusedWhenOthersMayUseIt) {
    struct Case {
        const char* label;
        bool elsewhere;  // under QO_SESSION_KEY_FOLDER (a folder not yet made), else the program folder
        int mode;        // the folder's mode before the start; -1: no folder
        bool starts;
        const char* name = "Zantro";  // the folder given `mode`
    } const cases[] = {
        {"missing", false, -1, true},
        {"private", false, 0700, true},
        {"readable by all", false, 0755, false},
        {"group may enter", false, 0710, false},
        {"others may write", false, 0703, false},
        {"missing elsewhere", true, -1, true},
        {"readable elsewhere", true, 0750, false},
        {"exchange folder readable by all", false, 0755, false, "zantro"},
    };
    const fs::path base = fs::temp_directory_path() / ("qo-keyfolder-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(base);
        const fs::path program = base / "program";
        const fs::path root = c.elsewhere ? base / "keys" / "shared" : program;
        const fs::path folder = root / c.name;
        fs::create_directories(program);
        if (c.mode >= 0) {
            fs::create_directories(folder);
            ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(c.mode)), 0);
        }
        const std::string env =
            c.elsewhere ? "QO_SESSION_KEY_FOLDER=" + root.string() : "QO_SESSION_KEY_FOLDER=";
        struct stat st {};
        if (c.starts) {
            testsupport::ChildServer host;
            host.Start({"/usr/bin/env", env, Program(), "--folder", program.string(), "--port", "0"},
                       "service host");
            for (const char* name : {"Zantro", "zantro"}) {
                ASSERT_EQ(stat((root / name).c_str(), &st), 0) << name;
                EXPECT_EQ(st.st_mode & 0777, 0700u) << name;
            }
            EXPECT_EQ(host.Stop(), 0);
        } else {
            const auto [out, rc] =
                Shell(env + " " + Program() + " --folder " + program.string() + " --port 0 2>/dev/null");
            EXPECT_EQ(rc, 1);
            char mode[8];
            std::snprintf(mode, sizeof mode, "%03o", c.mode);
            EXPECT_EQ(out, "The session key folder " + folder.string() +
                               " may be read by others than its owner (mode " + mode +
                               "): make it mode 700\n");
            ASSERT_EQ(stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, static_cast<unsigned>(c.mode));
        }
    }
    fs::remove_all(base);
}

}  // namespace
