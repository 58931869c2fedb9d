// How a run ends, as deployment scripts see it through a pipe: the exit status (0 only when every command
// succeeded), a message for every failure, no hang on a database server that never answers, and no install
// on a connection other than the one a bulk line names.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// A TCP socket on 127.0.0.1 that accepts connections (the kernel completes them) and never answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

const char* const kConnectionError =
    "Connection Error.\nUnable to connect to the project due to incorrect connection settings or network "
    "issues. Check your settings and network connection.\n\nError while connecting to database : ";

class OutcomeE2e : public E2eTest, public ::testing::WithParamInterface<ServerKind> {
protected:
    void World(const std::string& version = "Version 11.3", const std::string& release = "Release1",
               int count = 1) {
        QO_REQUIRE_SERVER(server, GetParam().server);
        MakeWorld(server, GetParam().kind, count, version, release);
    }
    // Rewrites the working folder after a change of the layout.
    void Rewrite() { testsupport::WriteWorkingFolder(layout_); }
};

#define QO_WORLD(...)   \
    World(__VA_ARGS__); \
    if (IsSkipped() || HasFatalFailure()) return

TEST_P(OutcomeE2e, ACleanInstallEndsWithZeroAndFailedItemsWithOne) {
    QO_WORLD();
    // What Release1 left behind, for Release2 to change.
    Db(1).admin().ExecuteDirect("create table " + Db(1).name() +
                                ".customer (customerid numeric(16) not null primary key, customername "
                                "varchar(100) not null, city varchar(60))");
    const auto clean = Run("install 11.3 Release2\nquit\n");
    QO_FAIL_IF_SILENT(clean.output.find("Installing ") == std::string::npos, "the install command");
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_NE(At(clean.output, "  -Version 11.3/Release2 installation completed without errors.\n"),
              std::string::npos)
        << clean.output;

    // Release3 holds a failing statement: reported, counted, and the run ends with 1 (at the end of the
    // input as well as after quit).
    for (const char* input : {"install 11.3 Release3\nquit\n", "install 11.3 Release3\n"}) {
        SCOPED_TRACE(input);
        layout_.connections[0].currentRelease = "Release2";
        Rewrite();
        const auto failed = Run(input);
        EXPECT_EQ(failed.exitCode, 1) << failed.output;
        EXPECT_NE(At(failed.output, "  -Version 11.3/Release3 installation completed with "),
                  std::string::npos)
            << failed.output;
    }
}

TEST_P(OutcomeE2e, AWrongDatabasePasswordEndsWithOne) {
    QO_WORLD();
    layout_.connections[0].password = "not-the-password";
    Rewrite();
    const auto run = Run("install 11.3 Release2\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(At(run.output, kConnectionError), std::string::npos) << run.output;
    EXPECT_TRUE(Markers(1).empty());
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
}

// A server that takes the connection and never answers: the connect gives up after the configured time
// with the connection-failure texts.
TEST_P(OutcomeE2e, AServerThatNeverAnswersTimesOut) {
    QO_WORLD();
    SilentListener silent;
    layout_.connections[0].dbcon = "127.0.0.1:" + std::to_string(silent.Port());
    Rewrite();
    const auto started = std::chrono::steady_clock::now();
    const auto run = Run("install 11.3 Release2\nquit\n", {}, {{"QO_DB_CONNECT_TIMEOUT", "2"}});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(At(run.output, kConnectionError), std::string::npos) << run.output;
    EXPECT_LT(took, std::chrono::seconds(100)) << run.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
}

// A bulk line that names a connection the settings do not have installs nothing anywhere.
TEST_P(OutcomeE2e, ABulkLineOnAnUnknownConnectionInstallsNothing) {
    QO_WORLD();
    const std::string list = (dir_ / "bulk.txt").string();
    WriteWhole(list, "install 11.3 Release2 nosuch\r\n");
    const auto run = Run("bulkinstall " + list + "\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(At(run.output,
                 "Error: The connection nosuch is unknown: appsetting.config has no settings for "
                 "it; nothing is installed for \"install 11.3 Release2 nosuch\".\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(At(run.output, "** Install command 1 completed.\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Installing "), std::string::npos) << run.output;
    EXPECT_TRUE(Markers(1).empty());
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
    EXPECT_EQ(Settings()["activeapp"].get<std::string>(), "app1");
}

// A truncated connection registry stops the install with the file's name and the parser's reason.
TEST_P(OutcomeE2e, ATruncatedRegistryIsNamed) {
    QO_WORLD();
    const std::string registry = Work() + "/qoapps.xml";
    const std::string text = ReadWhole(registry);
    WriteWhole(registry, text.substr(0, text.size() / 2));
    const auto run = Run("install 11.3 Release2\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const size_t pulled = At(run.output, "    - All Release2 files pulled successfully.");
    ASSERT_NE(pulled, std::string::npos) << run.output;
    const size_t named = At(run.output, "qoapps.xml", pulled);
    ASSERT_NE(named, std::string::npos) << run.output;
    EXPECT_NE(At(run.output, "XML parse error", named), std::string::npos) << run.output;
    EXPECT_TRUE(Markers(1).empty());
}

// The manual-action instructions of an install belong to it: the next install command, here on another
// connection, does not repeat them.
TEST_P(OutcomeE2e, InstructionsBelongToTheirInstallCommand) {
    QO_WORLD("Version 11.2", "Release7", 2);
    layout_.connections[1].currentVersion = "Version 11.3";
    layout_.connections[1].currentRelease = "Release1";
    Rewrite();
    // What Release1 left behind on app2, for Release2 to change (a release with failed items is not
    // recorded).
    Db(2).admin().ExecuteDirect("create table " + Db(2).name() +
                                ".customer (customerid numeric(16) not null primary key, customername "
                                "varchar(100) not null, city varchar(60))");
    const auto run = Run("install 11.3 Release1\nconfig set app2\ninstall 11.3 Release2\nquit\n");
    const std::string instruction =
        "    -The Version 11.3/Release1 includes web.config changes and they must be applied manually.\n";
    const size_t second = At(run.output, "\nInstalling Version 11.3/Release2\n");
    ASSERT_NE(second, std::string::npos) << run.output;
    EXPECT_EQ(Count(run.output, instruction), 1u) << run.output;
    EXPECT_LT(At(run.output, instruction), second) << run.output;
    EXPECT_EQ(CurrentOf("app2"), "Version 11.3/Release2");
}

INSTANTIATE_TEST_SUITE_P(Servers, OutcomeE2e,
                         ::testing::Values(ServerKind{"pg", "postgre"}, ServerKind{"mariadb", "mariadb"}),
                         KindName);

// Failures that do not depend on the database server: each run is one failing command, and each says
// what it did not find or could not do.
struct FailingCommand {
    const char* name;
    const char* input;
    const char* message;
};

class OutcomeMessagesE2e : public E2eTest, public ::testing::WithParamInterface<FailingCommand> {};

TEST_P(OutcomeMessagesE2e, NamesWhatFailedAndEndsWithOne) {
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre", 1, "Version 11.3", "Release1");
    const auto run = Run(GetParam().input);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(At(run.output, GetParam().message), std::string::npos) << run.output;
    EXPECT_TRUE(Markers(1).empty()) << run.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OutcomeMessagesE2e,
    ::testing::Values(
        FailingCommand{"UnknownRelease", "install 11.3 Release99\nquit\n",
                       "\nError: Release99 is not a release of Version 11.3 in the repository; nothing is "
                       "installed.\n"},
        FailingCommand{"UnknownVersion", "install 12.0 Release1\nquit\n",
                       "\nError: Version 12.0 is not in the repository; nothing is installed.\n"},
        FailingCommand{
            "UpperCaseInstall", "INSTALL 11.3 RELEASE1\nquit\n",
            "\nError: \"INSTALL 11.3 RELEASE1\" is no install command: the word install is written "
            "in lower case; nothing is installed.\n"},
        FailingCommand{
            "UnknownPlugin", "install \"NoSuchPlugin\"\nquit\n",
            "\nError: The plugin \"NoSuchPlugin\" is not in the repository; nothing is installed.\n"},
        FailingCommand{"UnknownStructureConnection", "install 11.3 Release1 -web nosuch\nquit\n",
                       "The given connection nosuch doesn't exists.\n"},
        FailingCommand{
            "UnknownUpgradeVersion", "upgrade 12.0\nquit\n",
            "\nError: Unrecognized command. Type 'h' or 'help' for a list of available commands.\n"}),
    [](const ::testing::TestParamInfo<FailingCommand>& info) { return std::string(info.param.name); });

class OutcomeWorldE2e : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        if (IsSkipped()) return;
        QO_REQUIRE_SERVER(server, "pg");
        MakeWorld(server, "postgre", 1, "Version 11.3", "Release1");
    }
};

TEST_F(OutcomeWorldE2e, AGitHostThatIsDownEndsWithOne) {
    host_.reset();
    const auto run = Run("install 11.3 Release2\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The listing tried is named; a repository whose listing failed is not said to list no versions.
    EXPECT_NE(At(run.output, "    - Error: Listing of " + layout_.gitUrl + " failed: "), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("the repository lists no versions"), std::string::npos) << run.output;
}

TEST_F(OutcomeWorldE2e, ATruncatedSettingsFileIsNamedAndNoCommandRuns) {
    const std::string path = Work() + "/appsetting.config";
    const std::string text = ReadWhole(path);
    WriteWhole(path, text.substr(0, text.size() / 2));
    const auto run = Run("\nshow current release\nlist versions\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const size_t error = At(run.output, "Error :The settings file ");
    ASSERT_NE(error, std::string::npos) << run.output;
    EXPECT_NE(At(run.output, "appsetting.config cannot be read: ", error), std::string::npos) << run.output;
    EXPECT_NE(At(run.output, "parse error at line 1, column ", error), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Current Version : "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Available Version are"), std::string::npos) << run.output;
    EXPECT_EQ(Count(ReadWhole(dir_ / "git.log"), "\n"), 0u) << "nothing was requested";
}

// A repository URL that is no http or https URL with a host is refused before any request is made.
TEST_F(OutcomeWorldE2e, ARepositoryUrlWithoutAHostIsRefused) {
    layout_.gitUrl = "123";
    testsupport::WriteWorkingFolder(layout_);
    const auto run = Run("install 11.3 Release2\nconfig set giturl\n456\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(At(run.output,
                 "Error: The repository URL \"123\" (gitpatchurl in appsetting.config) is not an "
                 "http or https URL with a host; nothing is requested.\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(At(run.output,
                 "Error: \"456\" is not an http or https URL with a host; the git url is not changed.\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Settings()["gitpatchurl"].get<std::string>(), "123");
}

TEST_F(OutcomeWorldE2e, ADownloadFolderThatCannotBeWrittenIsNamed) {
    // A file where the version's download folder belongs.
    fs::create_directories(Work() + "/ZantroReleases");
    WriteWhole(Work() + "/ZantroReleases/Version 11.3", "not a folder");
    const auto run = Run("install 11.3 Release2\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(At(run.output, "Error: Cannot create the download folder "), std::string::npos) << run.output;
    // The install stops there, with the release the settings still record.
    EXPECT_NE(At(run.output,
                 "Version 11.3/Release2: Not a directory; the recorded release of app1 is Version "
                 "11.3/Release1\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(Markers(1).empty());
}

TEST_F(OutcomeWorldE2e, ListingsAndQuitEndWithZero) {
    const auto run = Run("list versions\nlist release 11.3\nshow current release\nconfig list app\nquit\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto ended = Run("list versions\n");
    EXPECT_EQ(ended.exitCode, 0) << ended.output;
}

}  // namespace
