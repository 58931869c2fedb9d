/*
 * Runs the FTP client against real servers on the loopback address: a plain one started as a
 * separate process for each fixture test, and one that requires TLS. The tests write local files,
 * send them through the client and then look straight into the server's folder, so a transfer is
 * not judged by the client's own word. Failures are expected as EFtpError. Where the needed Python
 * module is missing, the tests are skipped instead of failing.
 */
#include "platform/Ftp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Process.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/TransferPeers.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Binds to port 0, which makes the system choose an unused port, and reads the chosen number back
// with getsockname. The socket is closed again so that the server can bind the number; it is not
// reserved meanwhile, so ask for it right before use.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A bare TCP connect without any FTP dialogue; it tells whether something listens on the port.
bool CanConnect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A missing file reads as an empty string, so compare with non-empty content or check existence
// apart.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// The FTP server Debian ships as a Python module, on 127.0.0.1 over a throwaway folder.
class FtpServerTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves root_ empty and pid_ 0. TearDown still runs, which is why it tests
        // both.
        if (!fs::exists("/usr/lib/python3/dist-packages/pyftpdlib"))
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        // The process id in the name keeps test runs that overlap apart; leftovers of an earlier
        // run under the same id are removed first.
        root_ = fs::temp_directory_path() / ("qo_ftp_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "served");
        port_ = FreePort();
        pid_ = StartDetached("/usr/bin/python3",
                             {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_), "-w", "-d",
                              (root_ / "served").string(), "-u", "tester", "-P", "secret"});
        // The process needs time before it listens: up to 100 tries, 50 ms apart, give it about
        // five seconds. The assertion then connects once more to tell success from a timeout.
        for (int i = 0; i < 100 && !CanConnect(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(CanConnect(port_)) << "the FTP server did not start";
        // Filled by position, so the order must follow the declaration of TFtpSettings. The empty
        // last field is the CA file, which this plain server does not need.
        settings_ = {"127.0.0.1", port_, "tester", "secret", 5000, ""};
    }
    void TearDown() override {
        // The check is essential: kill with process id 0 would signal the whole process group, the
        // test program included.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        if (!root_.empty()) fs::remove_all(root_);
    }

    fs::path root_;
    int port_ = 0;
    int pid_ = 0;
    TFtpSettings settings_;
};

}  // namespace

TEST_F(FtpServerTest, UploadReplacesDownloadOverwritesDeleteRemoves) {
    TFtpClient client(settings_);
    // Twelve bytes with a zero byte inside, hence the explicit length. The blank after \xff also
    // ends the hex escape, which would otherwise swallow the "e".
    const std::string bytes("line\r\n\0\xff end", 12);
    WriteAll(root_ / "local.bin", bytes);
    client.Upload((root_ / "local.bin").string(), "report file.bin");
    EXPECT_EQ(ReadAll(root_ / "served" / "report file.bin"), bytes);  // byte for byte, no line-end changes

    WriteAll(root_ / "local.bin", "short");
    client.Upload((root_ / "local.bin").string(), "report file.bin");
    EXPECT_EQ(ReadAll(root_ / "served" / "report file.bin"), "short");  // replaced, not appended

    // Longer than what the server holds, so a download that did not truncate the file would leave
    // a tail.
    WriteAll(root_ / "copy.bin", "old content that is longer");
    client.Download("report file.bin", (root_ / "copy.bin").string());
    EXPECT_EQ(ReadAll(root_ / "copy.bin"), "short");

    client.Delete("report file.bin");
    EXPECT_FALSE(fs::exists(root_ / "served" / "report file.bin"));
    EXPECT_THROW(client.Delete("report file.bin"), EFtpError);
}

TEST_F(FtpServerTest, MakeDirChangesIntoTheParentFirst) {
    TFtpClient client(settings_);
    fs::create_directories(root_ / "served" / "out");
    client.MakeDir("out", "2026");
    EXPECT_TRUE(fs::is_directory(root_ / "served" / "out" / "2026"));
    // An empty parent means the folder the login starts in.
    client.MakeDir("", "top");
    EXPECT_TRUE(fs::is_directory(root_ / "served" / "top"));
    EXPECT_THROW(client.MakeDir("missing", "x"), EFtpError);
    // FTP commands end at a line break, so sent as it stands this name would add a DELE command of
    // its own. It has to be refused.
    EXPECT_THROW(client.MakeDir("out", "x\r\nDELE y"), EFtpError);
}

TEST_F(FtpServerTest, AFailedDownloadLeavesTheLocalFileAsItWas) {
    TFtpClient client(settings_);
    WriteAll(root_ / "keep.bin", "good content");
    EXPECT_THROW(client.Download("missing.bin", (root_ / "keep.bin").string()), EFtpError);
    EXPECT_EQ(ReadAll(root_ / "keep.bin"), "good content");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_)) ++files;
    EXPECT_EQ(files, 2u);  // served/ and keep.bin: no partial file left beside it
}

TEST_F(FtpServerTest, AHostWithAPortUserOrPathIsRefused) {
    for (const char* host : {"127.0.0.1:21", "user@127.0.0.1", "127.0.0.1/x", "", "a b"}) {
        // The client is built after the change, from the changed settings. Construction accepts a
        // bad host; the exception comes with the first operation.
        settings_.Host = host;
        TFtpClient client(settings_);
        EXPECT_THROW(client.Delete("x"), EFtpError) << host;
    }
}

TEST_F(FtpServerTest, WrongPasswordFails) {
    settings_.Password = "wrong";
    TFtpClient client(settings_);
    WriteAll(root_ / "local.bin", "x");
    EXPECT_THROW(client.Upload((root_ / "local.bin").string(), "x.bin"), EFtpError);
}

// Explicit TLS against a server that requires it: the certificate is trusted through the CA file only.
TEST(FtpTls, TransfersOverTlsWithATrustedCertificateOnly) {
    if (!testsupport::TlsFtpServer::Available()) GTEST_SKIP() << "python3-openssl is not installed";
    // Declared before the server, so it is destroyed after it and the served folder outlasts the
    // server object.
    TempFolder dir;
    const testsupport::TlsFtpServer tls(dir.path().string());
    // The server's own certificate is given as the CA file, which is what makes it trusted.
    TFtpSettings settings{"127.0.0.1", tls.server->Port(), "tester", "secret", 5000, tls.cert};
    WriteAll(dir.path() / "local.bin", "over tls");

    TFtpClient client(settings);
    client.Upload(dir / "local.bin", "up.bin");
    EXPECT_EQ(ReadAll(fs::path(tls.served) / "up.bin"), "over tls");
    client.Download("up.bin", dir / "down.bin");
    EXPECT_EQ(ReadAll(dir.path() / "down.bin"), "over tls");

    // Settings() gives access to the client's own settings, so the next operation of the same
    // client already works without the CA file.
    client.Settings().CAFile.clear();  // the system's store does not know the test certificate
    EXPECT_THROW(client.Delete("up.bin"), EFtpError);
    // The refused connection must end before the delete reaches the server.
    EXPECT_TRUE(fs::exists(fs::path(tls.served) / "up.bin"));
}
