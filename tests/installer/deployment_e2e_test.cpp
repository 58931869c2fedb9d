// The console as a deployment script runs it: the command as the program's arguments (or piped lines) and
// the input at its end. Every failure ends with a message naming it and exit status 1, and nothing is
// written that the message does not account for (checked by the scripts that ran, the recorded release and
// the files left).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

struct ScriptCase {
    const char* name;
    std::vector<std::string> arguments;  // the command; empty: `input` holds it
    const char* input;
    int exitCode;
    const char* message;
    const char* readme;  // words of the README's exit-status row that names this case
};

// The rows of the README's table "Exit status of the console": each row's status and its text. The row of
// status 1 holds the list of its causes that follows the table too (its items' lines joined by blanks).
std::vector<std::pair<int, std::string>> ReadmeStatusRows() {
    std::ifstream in(std::string(QO_SOURCE_DIR) + "/README.md");
    std::vector<std::pair<int, std::string>> rows;
    std::string causes;
    bool inSection = false, inList = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Exit status of the console";
        if (!inSection) continue;
        if (line.rfind("- ", 0) == 0 || (inList && line.rfind("  ", 0) == 0)) {
            inList = true;
            causes += " " + line.substr(2);
            continue;
        }
        inList = false;
        if (line.size() < 4 || line[0] != '|' || line[2] < '0' || line[2] > '9') continue;
        rows.emplace_back(std::stoi(line.substr(2)), line.substr(line.find('|', 2) + 1));
    }
    for (auto& [code, text] : rows)
        if (code == 1) text += causes;
    return rows;
}

// The status of the one README row whose text holds `words`; -1 when no row or more than one does.
int ReadmeStatus(const std::string& words) {
    int status = -1, rows = 0;
    for (const auto& [code, text] : ReadmeStatusRows())
        if (text.find(words) != std::string::npos) {
            status = code;
            ++rows;
        }
    return rows == 1 ? status : -1;
}

// The run ended with the status that the README's row naming `words` lists.
#define EXPECT_README_STATUS(run, words)                                                        \
    EXPECT_EQ((run).exitCode, ReadmeStatus(words)) << "README row with \"" << (words) << "\"\n" \
                                                   << (run).output

class DeploymentScriptE2e : public E2eTest, public ::testing::WithParamInterface<ScriptCase> {};

// One connection at Version 11.3/Release1; each case must leave it so.
TEST_P(DeploymentScriptE2e, EndsWithItsStatusAndWritesNothingElse) {
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre", 1, "Version 11.3", "Release1");
    const ScriptCase& c = GetParam();
    const auto run = Run(c.input, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_README_STATUS(run, c.readme);
    EXPECT_NE(At(run.output, c.message), std::string::npos) << run.output;
    EXPECT_TRUE(Markers(1).empty()) << run.output;
    EXPECT_EQ(run.output.find("Installing "), std::string::npos) << run.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
    EXPECT_TRUE(fs::is_empty(AppFolder(1, "web"))) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeploymentScriptE2e,
    ::testing::Values(
        ScriptCase{"UnknownStructureConnection",
                   {"install", "11.3", "Release1", "-web", "nosuchconn"},
                   "",
                   1,
                   "The given connection nosuchconn doesn't exists.\n",
                   "`install V R -web nosuchconn`"},
        ScriptCase{"ReleaseListingOfAnUnknownVersion",
                   {"list", "release", "99"},
                   "",
                   1,
                   kUnrecognised,
                   "`list release 99`"},
        ScriptCase{"VersionWithoutRelease", {"install", "11.3"}, "", 1, kUnrecognised, "`install 11.3`"},
        ScriptCase{"UnknownWord", {"frobnicate"}, "", 1, kUnrecognised, "an unrecognised command"},
        ScriptCase{"HelpOption", {"--help"}, "", 1, kUnrecognised, "`--help`"},
        ScriptCase{"MissingListFile",
                   {"bulkinstall", "nosuch.txt"},
                   "",
                   1,
                   "Error: File not found nosuch.txt\n",
                   "`bulkinstall` of a list file that does not exist"},
        ScriptCase{"ExtraWords",
                   {"install", "11.3", "Release1", "other"},
                   "",
                   1,
                   "Error: other is not part of the install command; name a connection with -web or in a "
                   "bulkinstall list; nothing is installed\n",
                   "an install line with words after the release"},
        ScriptCase{"UninstallOfAPluginNotInstalled",
                   {"uninstall", "NoSuch"},
                   "",
                   1,
                   "Error: Plugin NoSuch is not installed\n",
                   "Plugin <name> is not installed"},
        ScriptCase{"AlreadyInstalled",
                   {"install", "11.3", "Release1"},
                   "",
                   0,
                   "Version 11.3/Release1 is already installed; nothing was done.\n",
                   "is already installed; nothing was done."},
        ScriptCase{"EndOfInputAtAQuestion",
                   {"install", "11.3", "Release1", "-web"},
                   "",
                   1,
                   "Error: No answer: the structure installation not done\n",
                   "the end of the input at a question"}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

class DeploymentWorldE2e : public E2eTest, public ::testing::WithParamInterface<ServerKind> {
protected:
    void World(const std::string& version, const std::string& release, int count = 1) {
        QO_REQUIRE_SERVER(server, GetParam().server);
        MakeWorld(server, GetParam().kind, count, version, release);
    }
    // Adds the script `name` to the served Release2 of the world's server kind, run after its imports and
    // before its other scripts: `statement` between a marker before it and one after it.
    void AddRelease2Script(const std::string& name, const std::string& statement) {
        const std::string marker =
            "INSERT INTO qo_install_marker (seq, script)\nSELECT COUNT(*) + 1, "
            "'Version 11.3/Release2/" +
            name + ":";
        std::ofstream out(Repo() + "/Version 11.3/Release2/ZantroWeb/ZantroStructures/" + kind_ + "/" + name);
        out << "<<\n"
            << marker << "before' FROM qo_install_marker\n>>\n<<\n"
            << statement << "\n>>\n<<\n"
            << marker << "after' FROM qo_install_marker\n>>\n";
    }
    bool OnPg() const { return std::string(GetParam().server) == "pg"; }
};

#define QO_DEPLOY_WORLD(...) \
    World(__VA_ARGS__);      \
    if (IsSkipped() || HasFatalFailure()) return

// A release with a failed item is not recorded, the releases after it do not run, and a re-run after the
// cause is mended installs it again from its start and gives the clean install's end state.
TEST_P(DeploymentWorldE2e, AReleaseWithFailedItemsIsInstalledAgainOnTheNextRun) {
    QO_DEPLOY_WORLD("Version 11.3", "Release2");
    MakeRelease1Tables(1);
    const auto failed = Run("", {"install", "11.3", "Release10"});
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_README_STATUS(failed, "an install or structure-only install with failed items");
    EXPECT_NE(At(failed.output,
                 "Version 11.3/Release3 was not recorded as installed: 1 failed items; fix the "
                 "cause and run the install again\n"),
              std::string::npos)
        << failed.output;
    EXPECT_EQ(failed.output.find("Installing Version 11.3/Release10"), std::string::npos) << failed.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release2");

    MendRelease3(1);
    const auto again = Run("", {"install", "11.3", "Release10"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(At(again.output, "\nInstalling Version 11.3/Release3\n"), std::string::npos) << again.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release10");
    // Each run of Release3's script left its marker rows: the release ran twice, whole the second time.
    EXPECT_EQ(Markers(1), (std::vector<std::string>{"Version 11.3/Release3/04_partial_failure.sql:before",
                                                    "Version 11.3/Release3/04_partial_failure.sql:after",
                                                    "Version 11.3/Release3/04_partial_failure.sql:before",
                                                    "Version 11.3/Release3/04_partial_failure.sql:after",
                                                    "Version 11.3/Release10/10_index.sql"}));
}

// A file that cannot be copied names the system's reason; the wait after it says what it waits for and
// goes on at the end of the input; the release is not recorded.
TEST_P(DeploymentWorldE2e, AFailedCopyNamesItsCauseAndIsCounted) {
    QO_DEPLOY_WORLD("Version 11.3", "Release1");
    fs::create_directories(AppFolder(1, "web") + "/index.html");  // a folder where the file goes
    const auto run = Run("", {"install", "11.3", "Release2"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(At(run.output, "index.html: Is a directory"), std::string::npos) << run.output;
    EXPECT_NE(At(run.output, "Press Enter to go on.\n"), std::string::npos) << run.output;
    EXPECT_NE(At(run.output, "Version 11.3/Release2 was not recorded as installed: "), std::string::npos)
        << run.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
}

// "-web other" runs on that connection and is judged against its own recorded release.
TEST_P(DeploymentWorldE2e, AStructureInstallIsJudgedAgainstTheNamedConnection) {
    QO_DEPLOY_WORLD("Version 11.3", "Release1", 2);
    layout_.connections[1].currentRelease = "Release2";
    testsupport::WriteWorkingFolder(layout_);
    MakeRelease1Tables(2);
    const auto run = Run("y\n", {"install", "11.3", "Release2", "-web", "app2"});
    EXPECT_NE(At(run.output, "\nINSTALLING VERSION 11.3/RELEASE2\n"), std::string::npos) << run.output;
    EXPECT_TRUE(Markers(1).empty()) << run.output;
    EXPECT_FALSE(Markers(2).empty()) << run.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
    EXPECT_EQ(CurrentOf("app2"), "Version 11.3/Release2");
    EXPECT_EQ(Settings()["activeapp"].get<std::string>(), "app1");
}

// A forced re-install of a release over a good install adds no dependency row twice, and its scripts run
// again without a failure (release scripts are re-runnable): the sample customer is there once.
TEST_P(DeploymentWorldE2e, AForcedReinstallAddsNoDependencyRowTwice) {
    QO_DEPLOY_WORLD("Version 11.2", "Release7");
    const auto first = Run("install 11.3 Release1\nquit\n");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string rows =
        "select mstruct, dstruct, mfield, dfield, rtype from {}qorelations order by 1, 2, 3, 4, 5";
    const std::vector<std::string> before = SchemaRows(1, rows);
    const auto again = Run("install 11.3 Release1 -web\ny\nquit\n");
    EXPECT_NE(At(again.output, "\nINSTALLING VERSION 11.3/RELEASE1\n"), std::string::npos) << again.output;
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.output.find("failed items"), std::string::npos) << again.output;
    EXPECT_EQ(SchemaRows(1, "select customerid, customername from {}customer"),
              std::vector<std::string>{"1|M\xC3\xBCller & S\xC3\xB6hne"});
    EXPECT_EQ(SchemaRows(1, rows), before) << again.output;
    EXPECT_TRUE(
        SchemaRows(1,
                   "select mstruct, dstruct, mfield, dfield, rtype from {}qorelations group by mstruct, "
                   "dstruct, mfield, dfield, rtype having count(*) > 1")
            .empty());
}

// A release script whose connection is ended in the middle of the release stops the release at once:
// nothing after the statement runs (neither the rest of the file nor the release's later scripts), the
// release is not recorded and the run ends with 1.
TEST_P(DeploymentWorldE2e, ALostConnectionStopsTheRelease) {
    QO_DEPLOY_WORLD("Version 11.3", "Release1");
    MakeRelease1Tables(1);
    AddRelease2Script("01_connection_lost.sql",
                      OnPg() ? "select pg_terminate_backend(pg_backend_pid())" : "KILL CONNECTION_ID()");
    const auto run = Run("", {"install", "11.3", "Release2"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_README_STATUS(run, "a lost database connection");
    EXPECT_NE(At(run.output,
                 "The connection to the database was lost during 01_connection_lost.sql; the installation "
                 "of Version 11.3/Release2 stops here"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Markers(1), (std::vector<std::string>{"Version 11.3/Release2/Before_import_Script.sql",
                                                    "Version 11.3/Release2/01_connection_lost.sql:before"}))
        << run.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
}

// A schema whose new deployment a killed updater left unfinished, or left whole without its version (what
// the host refuses), takes no install: the reason alone, with the command that finishes it, before anything
// of the repository is listed or fetched; nothing is recorded.
TEST_P(DeploymentWorldE2e, AnUnfinishedDeploymentIsRefusedBeforeAnythingIsFetched) {
    QO_DEPLOY_WORLD("Version 11.3", "Release1");
    Db(1).admin().ExecuteDirect(
        "insert into " + Db(1).name() +
        ".qoschemaupdates (verno, stepname, status) values ('10.2.0.2', 'newdeployment', "
        "'F')");
    for (const char* status : {"F", "D"}) {
        SCOPED_TRACE(status);
        Db(1).admin().ExecuteDirect("update " + Db(1).name() + ".qoschemaupdates set status = '" + status +
                                    "' where stepname = 'newdeployment'");
        const auto run = Run("", {"install", "11.3", "Release2"});
        EXPECT_README_STATUS(run, "a schema without a finished deployment");
        EXPECT_NE(At(run.output,
                     "\nError: The schema of app1 holds no finished deployment; make or finish it with: "
                     "qo_service update-schema --folder " +
                         Work() + " --connection app1\n"),
                  std::string::npos)
            << run.output;
        // Before the repository's releases are even listed.
        EXPECT_EQ(At(run.output, "Installing Version"), std::string::npos) << run.output;
        EXPECT_EQ(At(run.output, "Connection Error."), std::string::npos) << run.output;
        EXPECT_EQ(At(run.output, "Pulling"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(Work() + "/ZantroReleases/Version 11.3/Release2")) << run.output;
        EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
    }
}

// A statement that outlasts QO_DB_COMMAND_TIMEOUT ends the release with a message naming the setting.
TEST_P(DeploymentWorldE2e, AStatementOverTheCommandTimeoutStopsTheRelease) {
    QO_DEPLOY_WORLD("Version 11.3", "Release1");
    MakeRelease1Tables(1);
    AddRelease2Script("01_long_statement.sql", OnPg() ? "select pg_sleep(30)" : "select sleep(30)");
    const auto run = Run("", {"install", "11.3", "Release2"}, {{"QO_DB_COMMAND_TIMEOUT", "2"}});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_README_STATUS(run, "a statement that ran into the command time-out");
    EXPECT_NE(At(run.output,
                 "A statement of 01_long_statement.sql did not answer within 2 s (setting "
                 "QO_DB_COMMAND_TIMEOUT); the installation of Version 11.3/Release2 stops here"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Markers(1), (std::vector<std::string>{"Version 11.3/Release2/Before_import_Script.sql",
                                                    "Version 11.3/Release2/01_long_statement.sql:before"}))
        << run.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
}

// A deployment folder that is not there is named with the setting that names it; nothing of the release is
// copied or run, the summary counts it and the release is not recorded.
TEST_P(DeploymentWorldE2e, AMissingDeploymentFolderIsNamedAndTheReleaseIsNotRecorded) {
    QO_DEPLOY_WORLD("Version 11.3", "Release1");
    MakeRelease1Tables(1);
    fs::remove_all(AppFolder(1, "web"));
    const auto run = Run("", {"install", "11.3", "Release2"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_README_STATUS(run, "a deployment folder that does not exist");
    EXPECT_NE(
        At(run.output, "Error: The folder " + AppFolder(1, "web") +
                           " that the setting runwebcodepath of app1 names does not exist: make it, or set "
                           "another folder with config edit\n"),
        std::string::npos)
        << run.output;
    EXPECT_NE(At(run.output,
                 "  -Version 11.3/Release2 installation completed with 1 failed item; see the "
                 "messages above.\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(At(run.output, "Version 11.3/Release2 was not recorded as installed: 1 failed items"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(Markers(1).empty()) << run.output;
    EXPECT_FALSE(fs::exists(AppFolder(1, "web")));
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
}

// A compressed definition file that does not decompress fails with the decompression's own error, naming
// the file (not with the parse error of its bytes), for a form and for a table-data file alike.
TEST_P(DeploymentWorldE2e, ACompressedDefinitionThatDoesNotDecompressNamesItsCause) {
    QO_DEPLOY_WORLD("Version 11.3", "Release1");
    MakeRelease1Tables(1);
    std::mt19937 random(105);
    std::string noise(4096, '\0');
    for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
    for (const char* name : {"c__noise.tab", "c__noise.trn"})
        WriteWhole(Repo() + "/Version 11.3/Release2/ZantroWeb/ZantroStructures/" + kind_ + "/" + name, noise);
    const auto run = Run("", {"install", "11.3", "Release2"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const char* name : {"c__noise.tab", "c__noise.trn"})
        EXPECT_NE(At(run.output, std::string(name) + ": " + name + " cannot be decompressed: "),
                  std::string::npos)
            << run.output;
    EXPECT_EQ(run.output.find("top level element"), std::string::npos) << run.output;
    EXPECT_NE(At(run.output, "installation completed with 2 failed items"), std::string::npos) << run.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
}

// A part of the working folder that is full (a file system of its own, seen by the console alone) ends the
// install with the file and the system's cause named, and says what is recorded as installed.
TEST_P(DeploymentWorldE2e, AFullWorkingFolderNamesTheFileTheCauseAndWhatIsRecorded) {
    if (std::system("unshare -rm true 2>/dev/null") != 0)
        GTEST_SKIP() << "no user and mount namespaces here (unshare -rm) to mount a small file system";
    QO_DEPLOY_WORLD("Version 11.2", "Release7");
    struct FullCase {
        const char* folder;  // below the working folder
        const char* input;
        const char* message;  // a regular expression ("W" stands for the working folder)
    };
    const FullCase cases[] = {
        // the downloads: nothing of the release is kept
        {"ZantroReleases", "install 11.3 Release1\n",
         "Error writing the downloaded data to \"W/ZantroReleases/Version 11\\.3/Release1/[^\"]+\\.part~\": "
         "No space "
         "left on device\n[\\s\\S]*The recorded release of app1 is Version 11\\.2/Release7\\."},
        // the progress log of the form imports beside the run log: the forms fail, the release is not
        // recorded
        {"VuVurizuruvLogs", "install 11.3 Release1\n",
         "cust\\.trn: .*Cannot write to \"W/VuVurizuruvLogs/dataupd\\.txt\": No space left on "
         "device\n[\\s\\S]*"
         "Version 11\\.3/Release1 was not recorded as installed: "},
        // the run log itself (debug on)
        {"VuVurizuruvLogs", "debug on\ninstall 11.3 Release1\n",
         "Error: Cannot write the run log W/VuVurizuruvLogs/VuVurizuruv_[0-9_]+\\.log: No space left on "
         "device; "
         "the recorded release of app1 is Version 11\\.2/Release7\n"}};
    for (const FullCase& c : cases) {
        const std::string full = Work() + "/" + c.folder;
        fs::create_directories(full);
        const size_t before = std::distance(fs::directory_iterator(full), fs::directory_iterator());
        testsupport::ProgramOptions options;
        options.program = "/usr/bin/unshare";
        options.arguments = {"-rm",
                             "/bin/sh",
                             "-c",
                             "mount -t tmpfs -o size=4k qofull \"$1\" || exit 97; cat /dev/zero >\"$1/fill\" "
                             "2>/dev/null; shift; exec \"$@\"",
                             "sh",
                             full,
                             testsupport::InstallerProgramPath()};
        options.workingDir = Work();
        options.timeout = std::chrono::seconds(240);
        const auto run = testsupport::RunProgram(options, c.input);
        EXPECT_EQ(run.exitCode, 1) << c.input << "\n" << run.output;
        std::string pattern = c.message;
        pattern.replace(pattern.find('W'), 1,
                        std::regex_replace(Work(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&"));
        EXPECT_TRUE(std::regex_search(run.output, std::regex(pattern))) << c.input << "\n" << run.output;
        EXPECT_EQ(CurrentOf("app1"), "Version 11.2/Release7") << c.input;
        EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator()), before)
            << "the full file system was the console's own";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, DeploymentWorldE2e,
                         ::testing::Values(ServerKind{"pg", "postgre"}, ServerKind{"mariadb", "mariadb"}),
                         KindName);

class DeploymentFolderE2e : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        if (IsSkipped()) return;
        QO_REQUIRE_SERVER(server, "pg");
        MakeWorld(server, "postgre", 1, "Version 11.3", "Release1");
    }
};

// Without "appsetting.config" the settings dialogue reads piped answers; cut off by the end of the input it
// writes nothing, says so and ends with 1: wherever the input ends (at the first question, at the
// connection's questions, after the application schema's answers), in a folder with a registry and in one
// without.
TEST_F(DeploymentFolderE2e, ASettingsDialogueCutOffWritesNothing) {
    const std::string settings = "newapp\ntok\n" + Work() + "/web\n\n" + Work() + "/scripts\n\n" + Work() +
                                 "/t\n" + Work() + "/a\n" + Work() + "/b\n" + Work() +
                                 "/c\n64bit\n11.3\nRelease0\n\n";
    const std::string schema =
        "postgre\n" + Db(1).DbCon() + "\n" + Db(1).DbUser() + "\n" + server_.password + "\n";
    const std::string registry = Work() + "/qoapps.xml";
    const std::string registered = ReadWhole(registry);
    fs::remove(Work() + "/appsetting.config");
    for (const bool withRegistry : {true, false}) {
        if (!withRegistry) fs::remove(registry);
        for (const std::string& input : {std::string("newapp\n"), settings, settings + schema}) {
            SCOPED_TRACE(input + (withRegistry ? "(with a registry)" : "(without a registry)"));
            const auto run = Run(input, {"install", "11.3", "Release2"});
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_README_STATUS(run, "whose settings dialogue ended at the end of the input");
            EXPECT_NE(At(run.output, "Configuration Settings:"), std::string::npos) << run.output;
            EXPECT_NE(
                At(run.output, "No appsetting.config in " + Work() +
                                   ": the settings dialogue ended at end of input; nothing was written but "
                                   "the run's log " +
                                   Work() + "/VuVurizuruvLogs/VuVurizuruv_"),
                std::string::npos)
                << run.output;
            EXPECT_FALSE(fs::exists(Work() + "/appsetting.config"));
            if (withRegistry)
                EXPECT_EQ(ReadWhole(registry), registered);
            else
                EXPECT_FALSE(fs::exists(registry));
            EXPECT_FALSE(fs::exists(Work() + "/Qoprops.xml"));
            EXPECT_EQ(run.output.find("Installing "), std::string::npos) << run.output;
        }
    }
}

// A second installer on the same working folder is refused before it downloads or writes anything.
TEST_F(DeploymentFolderE2e, ASecondInstallerOnTheFolderIsRefused) {
    const std::string lock = Work() + "/.qoinstall.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string pid = "4242\n";
    ASSERT_EQ(::write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    const auto run = Run("", {"install", "11.3", "Release2"});
    ::close(fd);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_README_STATUS(run, "another installer working in the same folder");
    EXPECT_NE(At(run.output, "Error: Another installer is working in " + Work() + " (process 4242)\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(Markers(1).empty());
    EXPECT_FALSE(fs::exists(Work() + "/ZantroReleases/Version 11.3/Release2"));
    // Listings need no lock.
    const auto listing = Run("", {"list", "versions"});
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
}

class DeploymentHostE2e : public E2eTest {};

// A Git host that trickles one byte a second is bounded by the time per file.
TEST_F(DeploymentHostE2e, ATricklingDownloadTimesOut) {
    faults_ = {"trickle=Version 11.3/Release2/ZantroWeb/Webcodes/index.html"};
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre", 1, "Version 11.3", "Release1");
    const auto run = Run("", {"install", "11.3", "Release2"}, {{"QO_GIT_FILE_TIMEOUT", "3"}});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_README_STATUS(run, "a Git-host request that timed out");
    EXPECT_NE(At(run.output,
                 "Download of Version 11.3/Release2/ZantroWeb/Webcodes/index.html timed out; "
                 "nothing of Version 11.3/Release2 was kept\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(Markers(1).empty());
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
}

// A Git host that trickles a listing: the time-out alone is said (the repository is not said to list no
// versions), and the command fails.
TEST_F(DeploymentHostE2e, ATricklingListingEndsWithItsTimeOutAlone) {
    faults_ = {"trickle="};
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre", 1, "Version 11.3", "Release1");
    for (const std::vector<std::string>& command : {std::vector<std::string>{"install", "11.3", "Release2"},
                                                    std::vector<std::string>{"list", "versions"}}) {
        const auto run = Run("", command, {{"QO_GIT_FILE_TIMEOUT", "3"}});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_README_STATUS(run, "a Git-host request that timed out");
        EXPECT_NE(At(run.output, "    - Error: Listing of " + layout_.gitUrl + " timed out\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("lists no versions"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Available Version are"), std::string::npos) << run.output;
    }
    EXPECT_TRUE(Markers(1).empty());
}

// An installer killed (SIGKILL) in the middle of a range leaves the last whole release recorded and its
// settings readable. Release3's web file trickles, so the kill comes while Release3 is being downloaded.
TEST_F(DeploymentHostE2e, AKilledInstallerLeavesTheLastWholeReleaseRecorded) {
    faults_ = {"trickle=Version 11.3/Release3/ZantroWeb/ZantroStructures/postgre/04_partial_failure.sql"};
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre", 1, "Version 11.3", "Release1");
    MakeRelease1Tables(1);
    testsupport::ProgramOptions options;
    options.workingDir = Work();
    options.arguments = {"install", "11.3", "Release3"};
    options.timeout = std::chrono::seconds(20);
    const testsupport::ProgramRun run = testsupport::RunProgram(options, "");
    EXPECT_TRUE(run.timedOut) << run.output;
    EXPECT_NE(At(run.output, "\nInstalling Version 11.3/Release3\n"), std::string::npos) << run.output;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release2");
}

// Every row of the README's exit-status table is checked by a case above, except the one for Ctrl-C
// (an interrupt, which a run over a pipe does not send); the causes listed for status 1 are its row's.
TEST(DeploymentReadme, EveryExitStatusRowIsChecked) {
    const auto rows = ReadmeStatusRows();
    ASSERT_FALSE(rows.empty()) << "no exit-status table in README.md";
    std::vector<int> statuses;
    for (const auto& row : rows) statuses.push_back(row.first);
    EXPECT_EQ(statuses, (std::vector<int>{0, 1, 130}));
    EXPECT_EQ(ReadmeStatus("is already installed; nothing was done."), 0);
    EXPECT_EQ(ReadmeStatus("an unrecognised command"), 1);
    EXPECT_EQ(ReadmeStatus("a lost database connection"), 1);
    EXPECT_EQ(ReadmeStatus("working folders that cannot be created."), 1);
    EXPECT_EQ(ReadmeStatus("interrupted with Ctrl-C"), 130);
}

}  // namespace
