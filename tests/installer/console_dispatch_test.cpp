// The console's command interpreter: which command a line is, and the commands it carries out itself.
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/uAES.h"
#include "foundation/uQoLog.h"
#include "installer/VuVurizuruv18.h"
#include "installer/uConfig.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "tests/installer/InstallerTestSupport.h"

using namespace platform;

namespace {

// Compared as a line's complete output, newlines included. A list release with an unknown version
// and a declined password question expect the same text, so the text alone does not show that a
// line was classed as Unrecognised.
const char* const kUnrecognised =
    "\nError: Unrecognized command. Type 'h' or 'help' for a list of available commands.\n";

class ConsoleTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        DebugMode = false;
        InstallerLogFile = File("run.log");
        main_ = std::make_unique<TMain>(Context);
    }
    // Undoes SetUp with the interpreter first, so that it is destroyed while the log path and the
    // base fixture are still in place.
    void TearDown() override {
        main_.reset();
        DebugMode = false;
        InstallerLogFile.clear();
        InstallerTest::TearDown();
    }
    // The output of one dispatched line.
    std::string Dispatch(const std::string& line, const std::string& input = "") {
        // The input is replaced for every line, so a command that asks something meets its own
        // answers or, by default, the end of input. Callers compare results for equality line
        // after line, which holds only while Output returns the text of this one dispatch.
        Input(input);
        main_->parseCommand(line);
        return Output();
    }
    std::unique_ptr<TMain> main_;
};

// One line: the command it is, and for the commands the interpreter carries out itself what it prints
// and whether the prompt comes back alone. output nullptr: a command of the install or promotion units,
// classified only.
struct DispatchCase {
    const char* line;
    TCommandKind kind;
    // An empty string differs from nullptr: "show release" is dispatched and has to print nothing,
    // while a nullptr row is not dispatched at all.
    const char* output;
    // Read only for rows with an output; in nullptr rows the value has no effect.
    bool promptOnly;
};

// The rows share one interpreter and one Context and run from top to bottom, so a row that changed
// the current release or the version list would alter what later rows print.
TEST_F(ConsoleTest, DispatchFirstTestThatHoldsDecides) {
    using K = TCommandKind;
    Context.CurrentVersion = "Version 11.3";
    Context.CurrentRelease = "Release2";
    Context.VersionList = {"Version 11.2", "Version 11.3"};  // no fetch for the release listing's check
    const char* const current = "\nCurrent Version : Version 11.3\nCurrent Release   : Release2\n";
    // The rows pin down which test wins when several words fit. "install echo" is an Echo and
    // "show debug" a Debug, but "install promote" stays an Install. "-web" makes an install or
    // bulkinstall line StructureOnly, yet "list release 11.3 -web" stays a List. "Uninstall
    // SamplePlugin" misses the case-sensitive uninstall test and falls to Install, as it contains
    // "install". Reordering the interpreter's tests shows up here as a changed kind.
    const DispatchCase cases[] = {
        {"", K::Empty, "", true},
        {"   ", K::Unrecognised, kUnrecognised, false},  // blanks only are not empty
        {"echo Hello  World ", K::Echo, "echo command found\necho Hello  World \n", true},
        {"install echo", K::Echo, "echo command found\ninstall echo\n", true},  // an earlier test wins
        {"show debug", K::Debug, "Invalid Input\n", false},
        {"show current release", K::Show, current, false},
        {"SHOW CURRENT RELEASE", K::Show, current, false},
        {"show release", K::Show, "", false},
        {"show config", K::Show, "", false},
        {"quit", K::Quit, nullptr, false},
        {"QUIT", K::Quit, nullptr, false},
        {"quit now", K::Unrecognised, kUnrecognised, false},
        {"quit ", K::Unrecognised, kUnrecognised, false},
        {"help", K::Help, nullptr, false},  // the whole table: its own test
        {"h", K::Help, nullptr, false},
        {"H", K::Help, nullptr, false},
        {"help ", K::Unrecognised, kUnrecognised, false},
        {"help me", K::Unrecognised, kUnrecognised, false},
        {"  config list app", K::Config,
         "\nAvailable Connections \n==================\nConnection not found need to add new connection\n",
         false},
        {"CONFIG set", K::Config, "\nPlease check given command once again \n", false},
        {"config set -web", K::Config, "Connection not found need to add new connection\n", false},
        {"list  release 11.3", K::List, kUnrecognised, false},
        {"list release 9.9", K::List, kUnrecognised, false},
        {"list release 11.3 -web", K::List, nullptr, false},
        {"list everything", K::List,
         "\nError: Unrecognized command. Type 'h' or 'help' for a list of available "
         "commands.\n",
         false},
        {"install 11.3 Release2 -web crm", K::StructureOnly, nullptr, false},
        {"bulkinstall 11.3 Release2 schemas.txt -web", K::StructureOnly, nullptr, false},
        {"set password", K::Password, nullptr, false},  // its own tests
        {"reset password", K::Password, nullptr, false},
        {"change password", K::Password, "", false},
        // the installed-plugin record has no such plugin: said, and a failure
        {"uninstall SamplePlugin", K::Uninstall, "\nError: Plugin SamplePlugin is not installed\n", false},
        {"Uninstall SamplePlugin", K::Install, nullptr, false},  // the uninstall test is case-sensitive
        {"promote 11.3 Release2", K::Promote, nullptr, false},
        {"  Promote 11.3 Release2", K::Promote, nullptr, false},
        {"install promote", K::Install, nullptr, false},
        {"upgrade 11.3", K::Upgrade, nullptr, false},
        {" UPGRADE 11.3 latest", K::Upgrade, nullptr, false},
        {"please upgrade", K::Unrecognised, kUnrecognised, false},
        {"bulkinstall list.txt", K::BulkInstall, nullptr, false},
        {"install 11.3 Release2", K::Install, nullptr, false},
        {"install 11.3 Release2 ", K::Install, nullptr, false},  // the line the arguments form
        {"reinstallation", K::Install, nullptr, false},          // "contains" is a substring test
        {"install \"SamplePlugin\"", K::Install, nullptr, false},
        {"hello", K::Unrecognised, kUnrecognised, false},
    };
    for (const DispatchCase& c : cases) {
        // Classification needs only the text, so the kind is checked for every row, also for quit,
        // whose execution would end the test process. The casts let a failure print the kinds as
        // numbers.
        EXPECT_EQ(static_cast<int>(ClassifyCommand(c.line)), static_cast<int>(c.kind))
            << '"' << c.line << '"';
        if (!c.output) continue;
        EXPECT_EQ(Dispatch(c.line), c.output) << '"' << c.line << '"';
        // Has to follow the dispatch, as it is the mark the last line left. "install echo" sets it
        // and the next row, "show debug", expects it cleared, so a mark that sticks is noticed.
        EXPECT_EQ(main_->PromptOnly, c.promptOnly) << '"' << c.line << '"';
    }
}

// The version is cut from the line by position and not by words. A second blank between the two
// words shifts the last letter of "release" into the version, whereas extra blanks around the
// version itself are trimmed away.
TEST_F(ConsoleTest, ListReleaseTakesTheVersionFromTheFourteenthCharacter) {
    Context.VersionList = {"Version 11.3"};
    // "Version e 11.3": no version of the list
    EXPECT_EQ(Dispatch("list  release 11.3"), kUnrecognised);
    EXPECT_EQ(Dispatch("list release  11.3 "),
              "\nCurrently installed : /\n\nAvailable Releases for Version "
              "11.3\n=================================\n");
}

// "on" is found anywhere in the line and looked for before "off": "debug xyzon" switches on, and
// so does "debug onoff".
TEST_F(ConsoleTest, DebugSwitchOnComesBeforeOff) {
    struct Case {
        const char* line;
        const char* output;
        bool debug;
    };
    // The order of the rows matters because the mode carries over. Plain "debug" is invalid input
    // and expects true only since "Debug ON" ran just before it; after "debug off" it would leave
    // false.
    const Case cases[] = {
        {"debug on", "Debug mode Enabled\n", true},    {"debug off", "Debug mode Disabled\n", false},
        {"Debug ON", "Debug mode Enabled\n", true},    {"debug", "Invalid Input\n", true},
        {"debug xyzon", "Debug mode Enabled\n", true}, {"DEBUG OFF", "Debug mode Disabled\n", false},
        {"debug onoff", "Debug mode Enabled\n", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dispatch(c.line), c.output) << c.line;
        EXPECT_EQ(DebugMode, c.debug) << c.line;
    }
    DebugMode = false;
}

// A change to the help text has to be made here and in HelpTableRows and ExpectHelpWhole of the
// end-to-end test, which hold the same table.
TEST_F(ConsoleTest, HelpPrintsTheWholeTable) {
    // Tabs and empty lines count. With tab stops every eight columns the purposes line up at
    // column 48: "help" needs six tabs, the 20 characters of "show current release" four, the 40
    // of "install <product_version> <release_name>" one. A command too long for that column has
    // its purpose on the next line.
    const std::string expected =
        "\n"
        "Command\t\t\t\t\t\tPurpose\n"
        "-------------------------------------------------------------------------------\n"
        "help\t\t\t\t\t\tLists available commands\n"
        "\n"
        "show current release\t\t\t\tIt will help to show current version and release\n"
        "\n"
        "bulkinstall <filename>.txt\t\t\tReads the specified .txt file and Pulls the selected release from "
        "the GIT repository.\n"
        "\t\t\t\t\t\tAnd installs it to all specified schemas listed in the file.\n"
        "\n"
        "\n"
        "bulkinstall <product_version> <target_release> <filename>.txt -web\n"
        "\t\t\t\t\t\tReads the specified .txt file containing schema names (comma-separated or "
        "Multi-line)and Executes only scripts\n"
        "\t\t\t\t\t\tand import structures of the given release to each listed schema.\n"
        "\n"
        "config new <appname>\t\t\t\tAllows the user to set up new configurations for VuVurizuruv.\n"
        "\n"
        "config edit <appname>\t\t\t\tAllows the user to edit existing configurations for VuVurizuruv.\n"
        "\n"
        "config delete <appname>\t\t\t\tDeletes the specified appname from the configuration file.\n"
        "\t\t\t\t\t\tIf its the default or active app,deletion is not allowed.\n"
        "\n"
        "config list app\t\t\t\t\tLists all available applications from the current machine based on the "
        "configuration.\n"
        "\n"
        "config set <appname>\t\t\t\tSets the specified application as the currently active application.\n"
        "\n"
        "config set giturl\t\t\t\tIt will update git url.\n"
        "\n"
        "config rekey\t\t\t\t\tEnciphers the settings' secrets with QO_FIELD_CIPHER_KEY.\n"
        "\t\t\t\t\t\tAsks for the key they were made with (empty: the delivered key).\n"
        "\n"
        "list plugins\t\t\t\t\tLists all available plugins from the GIT repository.\n"
        "\n"
        "install \"<plugin_name>\"\t\t\t\tPulls the selected plugin from the GIT repository and installs it "
        "into the target application.\n"
        "\n"
        "list versions\t\t\t\t\tLists all available versions.\n"
        "\n"
        "list release <product_version>\t\t\tLists all available releases under the specified product "
        "version.\n"
        "\n"
        "install <product_version> <release_name>\tPulls the selected release from the GIT repository and "
        "installs/applies it to the target application.\n"
        "\n"
        "install <product_version> <release_name> -web [ConnectionName]\n"
        "\t\t\t\t\t\tExecutes only scripts and import structures of given release for mentioned Connection.\n"
        "\n"
        "install <product_version> <from_release_name> <to_release_name> -web [ConnectionName]\n"
        "\t\t\t\t\t\tExecutes scripts and import structures of given release range for mentioned "
        "Connection.\n"
        "\n"
        "upgrade <product_version>\t\t\tPull releases up to main folder of <product_version>.\n"
        "\n"
        "upgrade <product_version> latest\t\tPull all available releases  for <product_version>.\n"
        "\n"
        "debug on\t\t\t\t\tThis command creates log for application.\n"
        "\n"
        "debug off\t\t\t\t\tThis command will stop creating log for application.\n"
        "\n"
        "quit\t\t\t\t\t\tThis command exits the VuVurizuruv application.\n"
        "\n"
        "promote <version> <release>\t\t\tCopies a release from the development area to the official "
        "releases "
        "in GIT.\n"
        "\n"
        "uninstall <plugin_name>\t\t\t\tRemoves an installed plugin: its web files, client folders, "
        "definitions and record entry.\n"
        "-------------------------------------------------------------------------------\n";
    EXPECT_EQ(Dispatch("help"), expected);
    EXPECT_FALSE(main_->PromptOnly);
    EXPECT_EQ(Dispatch("H"), expected);
}

TEST_F(ConsoleTest, QuitSaysGoodbyeTwiceAndEndsWithCodeZero) {
    Input("");
    // Flushes the open output streams before the fork; text still buffered here would be copied
    // into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // Stops on a failed fork, since waitpid with -1 would wait for whichever child comes first.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Should this call return, the child leaves with 3 instead of running on through the
        // parent's remaining tests, and the check for 0 fails.
        main_->parseCommand("Quit");
        ::_exit(3);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child wrote this text; the parent can read it only because the captured output is shared
    // across the fork and not held in one process's memory.
    EXPECT_EQ(Output(),
              "Thank's for using zantro installer...!!!\n\nThank's for using zantro installer...!!!\n");
}

TEST_F(ConsoleTest, ValuesAreLightGreenAndTheUnrecognisedLineLightRedOnATerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    ::tcgetattr(slave, &t);
    // With output processing on, the terminal could turn "\n" into "\r\n", and the expected text
    // below would no longer match.
    t.c_oflag &= ~OPOST;  // the bytes as written
    ::tcsetattr(slave, TCSANOW, &t);
    Context.CurrentVersion = "Version 11.4";
    Context.CurrentRelease = "Release1";
    {
        platform::TConsole terminal(slave, slave);
        SetInstallerConsole(&terminal);
        // Called directly and not through Dispatch, because the answer goes to the
        // pseudo-terminal. Nothing reads the master until both commands are done, so their text
        // has to fit the terminal's buffer.
        main_->parseCommand("show current release");
        main_->parseCommand("hello");
        // Taken out before the scope ends, so the installer is not left with a pointer to a
        // destroyed console.
        SetInstallerConsole(nullptr);
    }
    const std::string out = DrainPty(master);
    ::close(slave);
    ::close(master);
    // 92 is light green, 91 light red and 0 the reset. The labels and the line breaks stay outside
    // the coloured parts.
    EXPECT_EQ(out,
              "\nCurrent Version : \x1b[92mVersion 11.4\x1b[0m\nCurrent Release   : \x1b[92mRelease1\x1b[0m\n"
              "\n\x1b[91mError: Unrecognized command. Type 'h' or 'help' for a list of available "
              "commands.\x1b[0m\n");
}

// ---------------------------------------------------------------- set password

class PasswordTest : public ConsoleTest {
protected:
    // Starts from a settings file for one connection, "crm", written and read back through
    // TConfig. The closing assertion makes the initial password a precondition: if it fails, the
    // test body is not run.
    void SetUp() override {
        ConsoleTest::SetUp();
        TConfig config(Context);
        config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
        config.readReleasePasswordandGitUrl();
        ASSERT_EQ(Context.AdminPassword, InitialAdminPassword());
    }
    // Looks at the file and not at Context, so a change made only in memory is not taken for a
    // stored one.
    std::string StoredPassword() {
        const TJSONValue doc = ParseJSON(ReadWhole(File("appsetting.config")));
        return DecryptFldValue(doc["adminpwd"].get<std::string>(), "t");
    }
};

const char* const kQuestion =
    "\nDo you want to change password ?\nPlease give response in 'y' or 'n' only.\n";
// Each masked read ends its line itself.
const char* const kAskCurrent =
    "\nAdmin privileges are required. Please enter the current admin password to proceed.\n\n";
const char* const kAskNew = "\nPlease enter the new password to complete the update.\n\n";

TEST_F(PasswordTest, ANewPasswordIsStoredEncipheredAndReadBack) {
    const std::string out = Dispatch("set password", "Y\n" + InitialAdminPassword() + "\nn3w-Secret\n");
    EXPECT_EQ(out,
              std::string(kQuestion) + kAskCurrent + kAskNew + "\nAdmin password changed successfully..!\n");
    EXPECT_EQ(Context.AdminPassword, "n3w-Secret");
    EXPECT_EQ(StoredPassword(), "n3w-Secret");
    EXPECT_EQ(ReadWhole(File("appsetting.config")).find("n3w-Secret"), std::string::npos);  // not in clear
    // A fresh read of the settings finds the new password.
    Context.AdminPassword.clear();
    // A new TConfig on the same Context: with the field cleared above, only the file can supply
    // the password.
    TConfig(Context).readReleasePasswordandGitUrl();
    EXPECT_EQ(Context.AdminPassword, "n3w-Secret");
}

TEST_F(PasswordTest, TheCurrentPasswordInAnotherCaseIsRefused) {
    const std::string before = ReadWhole(File("appsetting.config"));
    // The third line, "other", is not asked for: the refusal comes before the question for a new
    // password. The test needs an initial password with at least one lower-case letter, otherwise
    // upper-casing it would yield the right one.
    const std::string out =
        Dispatch("reset password", "y\n" + UpperCase(InitialAdminPassword()) + "\nother\n");
    EXPECT_EQ(out,
              std::string(kQuestion) + kAskCurrent +
                  "\nThe Admin password is incorrect. Please enter the correct password to proceed with the "
                  "update.\n");
    EXPECT_EQ(ReadWhole(File("appsetting.config")), before);
    EXPECT_EQ(Context.AdminPassword, InitialAdminPassword());
}

TEST_F(PasswordTest, AnEmptyNewPasswordIsRefused) {
    const std::string before = ReadWhole(File("appsetting.config"));
    // The last two line breaks end the current password and give an empty line as the new one,
    // which is an answer and not the end of input.
    const std::string out = Dispatch("set password", "y\n" + InitialAdminPassword() + "\n\n");
    EXPECT_EQ(out,
              std::string(kQuestion) + kAskCurrent + kAskNew +
                  "\nThe new admin password cannot be empty. The admin password has not been changed.\n");
    EXPECT_EQ(ReadWhole(File("appsetting.config")), before);
    EXPECT_EQ(Context.AdminPassword, InitialAdminPassword());
}

TEST_F(PasswordTest, AnythingButYesEndsTheChange) {
    const std::string out = Dispatch("set password", "yes\n");
    EXPECT_EQ(out, std::string(kQuestion) + kUnrecognised);
}

}  // namespace
