// The console's basics, driven through a pipe and on a terminal (tmux): start-up, help, show, config list,
// debug, the version and release listings, an unknown command and quit.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;

// The command table as help prints it on a pipe (no colours), up to the last row of the table.
std::string HelpTableRows() {
    struct Row {
        const char* command;
        // True for commands too long for the purpose column at 48; the purpose then starts on a
        // new line, brought to that column by its own six tabs.
        bool ownLine;
        const char* purpose;
        // The second line of a purpose, with its tabs, or nullptr when one line is enough.
        const char* second;
    };
    // The position of a row matters: the loop below counts the rows and treats the third and the
    // last one differently, so a row inserted above the third moves the extra empty line to
    // another command.
    const Row rows[] = {
        {"help", false, "\t\t\t\t\t\tLists available commands", nullptr},
        {"show current release", false, "\t\t\t\tIt will help to show current version and release", nullptr},
        {"bulkinstall <filename>.txt", false,
         "\t\t\tReads the specified .txt file and Pulls the selected release from the GIT repository.",
         "\t\t\t\t\t\tAnd installs it to all specified schemas listed in the file."},
        {"bulkinstall <product_version> <target_release> <filename>.txt -web", true,
         "\t\t\t\t\t\tReads the specified .txt file containing schema names (comma-separated or "
         "Multi-line)and "
         "Executes only scripts",
         "\t\t\t\t\t\tand import structures of the given release to each listed schema."},
        {"config new <appname>", false,
         "\t\t\t\tAllows the user to set up new configurations for VuVurizuruv.", nullptr},
        {"config edit <appname>", false,
         "\t\t\t\tAllows the user to edit existing configurations for VuVurizuruv.", nullptr},
        {"config delete <appname>", false,
         "\t\t\t\tDeletes the specified appname from the configuration file.",
         "\t\t\t\t\t\tIf its the default or active app,deletion is not allowed."},
        {"config list app", false,
         "\t\t\t\t\tLists all available applications from the current machine based on the configuration.",
         nullptr},
        {"config set <appname>", false,
         "\t\t\t\tSets the specified application as the currently active application.", nullptr},
        {"config set giturl", false, "\t\t\t\tIt will update git url.", nullptr},
        {"config rekey", false, "\t\t\t\t\tEnciphers the settings' secrets with QO_FIELD_CIPHER_KEY.",
         "\t\t\t\t\t\tAsks for the key they were made with (empty: the delivered key)."},
        {"list plugins", false, "\t\t\t\t\tLists all available plugins from the GIT repository.", nullptr},
        {"install \"<plugin_name>\"", false,
         "\t\t\t\tPulls the selected plugin from the GIT repository and installs it into the target "
         "application.",
         nullptr},
        {"list versions", false, "\t\t\t\t\tLists all available versions.", nullptr},
        {"list release <product_version>", false,
         "\t\t\tLists all available releases under the specified product version.", nullptr},
        {"install <product_version> <release_name>", false,
         "\tPulls the selected release from the GIT repository and installs/applies it to the target "
         "application.",
         nullptr},
        {"install <product_version> <release_name> -web [ConnectionName]", true,
         "\t\t\t\t\t\tExecutes only scripts and import structures of given release for mentioned Connection.",
         nullptr},
        {"install <product_version> <from_release_name> <to_release_name> -web [ConnectionName]", true,
         "\t\t\t\t\t\tExecutes scripts and import structures of given release range for mentioned "
         "Connection.",
         nullptr},
        {"upgrade <product_version>", false, "\t\t\tPull releases up to main folder of <product_version>.",
         nullptr},
        {"upgrade <product_version> latest", false, "\t\tPull all available releases  for <product_version>.",
         nullptr},
        {"debug on", false, "\t\t\t\t\tThis command creates log for application.", nullptr},
        {"debug off", false, "\t\t\t\t\tThis command will stop creating log for application.", nullptr},
        {"quit", false, "\t\t\t\t\t\tThis command exits the VuVurizuruv application.", nullptr},
    };
    // Starts with the same line break as the heading HelpBlock searches for, so the two texts can
    // be compared from their first byte.
    std::string out = "\nCommand\t\t\t\t\t\tPurpose\n" + std::string(79, '-') + "\n";
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        out += r.command;
        if (r.ownLine) out += "\n";
        out += r.purpose;
        out += "\n";
        if (r.second) out += std::string(r.second) + "\n";
        // 23 is the number of rows, so an empty line follows each row but the last; the one
        // between quit and promote is part of the text in ExpectHelpWhole. A row added to the
        // table needs this number raised, or the new last row is joined by an empty line too many.
        if (n < 23) out += "\n";
        if (n == 3) out += "\n";
    }
    return out;
}

// The help block of an output: from its heading to the closing hyphen line.
std::string HelpBlock(const std::string& output) {
    const std::string heading = "\nCommand\t\t\t\t\t\tPurpose\n";
    const size_t start = output.find(heading);
    if (start == std::string::npos) return {};
    const std::string rule = std::string(79, '-') + "\n";
    const size_t first = output.find(rule, start);
    // The same line of hyphens stands under the heading and at the end of the table, so the second
    // search begins behind the first match.
    const size_t last = output.find(rule, first + rule.size());
    // A table without its closing line counts as no table. The caller sees the empty string and
    // reports help as missing instead of comparing a fragment.
    if (first == std::string::npos || last == std::string::npos) return {};
    return output.substr(start, last + rule.size() - start);
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this function;
// the calling test goes on with its other checks.
void ExpectHelpWhole(const std::string& block) {
    const std::string rows = HelpTableRows();
    // Guards the second substr below, which throws when its start lies beyond the end of the
    // block.
    ASSERT_GE(block.size(), rows.size()) << block;
    EXPECT_EQ(block.substr(0, rows.size()), rows);
    // After the table's rows: the promote and uninstall rows, each after one empty line, then the rule.
    EXPECT_EQ(block.substr(rows.size()),
              "\npromote <version> <release>\t\t\tCopies a release from the development area to the official "
              "releases "
              "in GIT.\n\nuninstall <plugin_name>\t\t\t\tRemoves an installed plugin: its web files, client "
              "folders, definitions and record entry.\n" +
                  std::string(79, '-') + "\n");
}

class ConsoleE2e : public E2eTest {};

TEST_F(ConsoleE2e, BasicsThroughAPipe) {
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre", 2);
    // The order of the lines carries the checks. Both listings stand between debug on and debug
    // off so that the run log gets lines, the empty line after the unknown command has to bring
    // back the bare prompt, and the help after quit must leave no trace in the output.
    const auto run = Run(
        "help\nshow current release\nconfig list app\ndebug on\nlist versions\nlist release 11.3\ndebug off\n"
        "frobnicate now\n\nquit\nhelp\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    const std::string& out = run.output;
    // A failed command is remembered to the end of the session: quit by itself ends with 0, but
    // "frobnicate now" earlier in this run makes it 1.
    EXPECT_EQ(run.exitCode, 1) << "an unrecognised command is a failure\n" << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no colour sequences on a pipe";

    // Start-up: banner, the active connection, the first prompt.
    EXPECT_NE(At(out,
                 "\n======================================\n         ZANTRO INSTALLER\n"
                 "======================================\n"),
              std::string::npos)
        << out;
    EXPECT_NE(At(out, "Current active connection :app1\nInitiating Application...\nApplication Ready..!\n"),
              std::string::npos)
        << out;

    // help, compared whole, then the prompt in form E.
    const std::string help = HelpBlock(out);
    QO_FAIL_IF_SILENT(help.empty(), "help");
    ExpectHelpWhole(help);
    EXPECT_NE(At(out, std::string(79, '-') + "\n\n" + kPrompt), std::string::npos);

    EXPECT_NE(At(out, "\nCurrent Version : Version 11.2\nCurrent Release   : Release7\n"), std::string::npos)
        << out;
    EXPECT_NE(At(out, "\nAvailable Connections \n==================\n  -app1\n  -app2\n"), std::string::npos)
        << out;
    EXPECT_NE(At(out, "Debug mode Enabled\n"), std::string::npos) << out;
    EXPECT_NE(At(out, "Debug mode Disabled\n"), std::string::npos) << out;
    EXPECT_NE(At(out, "\nAvailable Version are\n======================\n  -Version 11.3\n  -Version 11.4\n"),
              std::string::npos)
        << out;
    // Release10 comes after Release3, so releases are ordered by number; ordered as text, it would
    // stand between Release1 and Release2.
    EXPECT_NE(At(out,
                 "Currently installed : Version 11.2/Release7\n\nAvailable Releases for Version 11.3\n"
                 "=================================\n  -Version 11.3/Release1\n  -Version 11.3/Release2\n"
                 "  -Version 11.3/Release3\n  -Version 11.3/Release10\n"),
              std::string::npos)
        << out;
    // The listings ran while debug logging was on: the run log has lines.
    bool logged = false;
    // An assertion, since the iterator in the next line throws when the folder does not exist.
    ASSERT_TRUE(std::filesystem::is_directory(Work() + "/VuVurizuruvLogs"));
    for (const auto& f : std::filesystem::recursive_directory_iterator(Work() + "/VuVurizuruvLogs"))
        if (f.is_regular_file() && f.file_size() > 0) logged = true;
    // One regular file with content is enough; neither its name nor its text is compared.
    EXPECT_TRUE(logged);

    // The unknown command, the empty line (form P), quit with the farewell twice; the line after quit is
    // never read.
    EXPECT_NE(At(out, std::string(kPrompt) + "\n" + kUnrecognised + "\n\n" + kPrompt + kPrompt),
              std::string::npos)
        << out;
    const std::string farewell = std::string(kFarewell) + "\n\n" + kFarewell + "\n";
    // Without this check a shorter output would make the unsigned subtraction below wrap around.
    ASSERT_GE(out.size(), farewell.size());
    // Compared at the very end of the output, so anything printed after the farewell fails here,
    // such as an answer to the help line behind quit.
    EXPECT_EQ(out.substr(out.size() - farewell.size()), farewell) << out;
    EXPECT_EQ(Count(out, "\nCommand\t\t\t\t\t\tPurpose\n"), 1u);
}

TEST_F(ConsoleE2e, ArgumentsFormTheFirstCommand) {
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre");
    // "qoinstall help" is the help command.
    const auto run = Run("", {"help"});
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    // The input is empty, so the session ends at end of input after the command from the
    // arguments, and that counts as success.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find(kUnrecognised), std::string::npos) << run.output;
    EXPECT_NE(At(run.output, std::string(kPrompt) + "\nCommand\t\t\t\t\t\tPurpose\n"), std::string::npos)
        << run.output;

    // The arguments are joined with blanks: three of them form the one line "show current
    // release".
    const auto show = Run("", {"show", "current", "release"});
    EXPECT_NE(At(show.output, std::string(kPrompt) + "\nCurrent Version : Version 11.2\n"), std::string::npos)
        << show.output;
}

TEST(ConsoleStartE2e, WithoutItsWorkingFoldersTheProgramEndsWithAFailure) {
    // The process id keeps test runs at the same time apart; the folder is emptied first in case
    // an earlier process with that id left one behind.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qo_nofolders_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A regular file of that name blocks the creation of the folder for root as well, which taking
    // away write permission would not do.
    std::ofstream(dir / "ZantroReleases") << "a file where the releases folder belongs";
    testsupport::ProgramOptions options;
    options.workingDir = dir.string();
    const auto run = testsupport::RunProgram(options, "help\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Error :Unable to create the folder "), std::string::npos) << run.output;
    // Without the banner in the output, the failure came before the normal start, and the two
    // input lines had no effect.
    EXPECT_EQ(run.output.find("ZANTRO INSTALLER"), std::string::npos) << run.output;
    std::filesystem::remove_all(dir);
}

// An unrecognised command as the arguments in an empty folder ("--help") is refused before the settings
// dialogue: nothing is made or written there.
TEST(ConsoleStartE2e, HelpInAnEmptyFolderWritesNothing) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qo_help_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    testsupport::ProgramOptions options;
    options.workingDir = dir.string();
    // With its hyphens this is not the help command, which has to be exactly "h" or "help" in
    // either case.
    options.arguments = {"--help"};
    const auto run = testsupport::RunProgram(options, "");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The whole output is compared, so a banner, a prompt or a question of the settings dialogue
    // would fail the test.
    EXPECT_EQ(run.output, std::string("\n") + kUnrecognised + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

// scripts/run without --demo starts the console in its working folder ~/qoinstall, whatever folder it is
// started from and outside the source tree; the folder it was started from stays as it was.
TEST(ConsoleStartE2e, TheRunScriptStartsTheConsoleInItsWorkingFolder) {
    // The script is told not to build, so the program has to exist beforehand; a missing build is
    // a skip and not a failure.
    if (!std::filesystem::exists(testsupport::InstallerProgramPath()))
        GTEST_SKIP() << "the console program is not built";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qo_runscript_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // Two separate folders, so that a file written to the place of the call can be told from one
    // written below the home folder.
    std::filesystem::create_directories(dir / "caller");
    std::filesystem::create_directories(dir / "home");
    testsupport::ProgramOptions options;
    options.program = std::string(QO_SOURCE_DIR) + "/scripts/run";
    options.arguments = {"--no-build"};
    options.workingDir = (dir / "caller").string();
    // HOME moves ~/qoinstall into the temporary folder, so the user's real working folder is not
    // touched. BUILD_DIR points the script at the build this test belongs to.
    options.env = {{"HOME", (dir / "home").string()}, {"BUILD_DIR", testsupport::BuildDir()}};
    const auto run = testsupport::RunProgram(options, "");
    const std::string work = (dir / "home" / "qoinstall").string();
    // The input ends inside the settings dialogue of the new working folder.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // rfind with position 0 matches only at the start, so this has to be the first line of the
    // output.
    EXPECT_EQ(run.output.rfind("Working folder: " + work + "\n", 0), 0u) << run.output;
    // The expected text stops after "VuVurizuruv_", so the rest of the log's file name is left
    // open.
    EXPECT_NE(At(run.output, "No appsetting.config in " + work +
                                 ": the settings dialogue ended at end of input; nothing was written but the "
                                 "run's log " +
                                 work + "/VuVurizuruvLogs/VuVurizuruv_"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(std::filesystem::is_directory(work + "/VuVurizuruvLogs"));
    // The log is all the run wrote: no settings, no folders of releases or plug-ins.
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(work))
        made.push_back(entry.path().filename());
    // Equality with a one-element list fails on a missing log folder and on every additional entry
    // alike; the unspecified order of directory entries does not matter here.
    EXPECT_EQ(made, std::vector<std::string>{"VuVurizuruvLogs"});
    EXPECT_TRUE(std::filesystem::is_empty(dir / "caller"));
    EXPECT_NE(work.rfind(std::string(QO_SOURCE_DIR), 0), 0u);
    std::filesystem::remove_all(dir);
}

TEST_F(ConsoleE2e, BasicsOnATerminal) {
    if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre");
    testsupport::TmuxSession tmux;
    testsupport::ProgramOptions options;
    options.workingDir = Work();
    tmux.Start(options);
    // When no banner appears, the exit code tells the cases apart: an end with 0 is reported as an
    // entry that did nothing, and otherwise the screen is shown with the failure.
    if (!tmux.WaitFor("ZANTRO INSTALLER", std::chrono::seconds(20))) {
        const int code = tmux.WaitForExit(std::chrono::seconds(1));
        QO_FAIL_IF_SILENT(code == 0, "the console's entry");
        FAIL() << tmux.Capture();
    }
    ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Capture();

    tmux.SendLine("help");
    // Waits for the purpose of quit, far down the table. The result is kept so that a missing
    // table is reported as help, in the same way as in the pipe test.
    const bool helped =
        tmux.WaitFor("This command exits the VuVurizuruv application.", std::chrono::seconds(10));
    QO_FAIL_IF_SILENT(!helped, "help");
    // From here on, the next line is sent only when the answer to the last one is on the screen.
    // The awaited texts come from the answers and not from the typed lines, so the echo of the
    // input cannot end a wait early.
    tmux.SendLine("show current release");
    ASSERT_TRUE(tmux.WaitFor("Current Release   : Release7")) << tmux.Capture();
    tmux.SendLine("config list app");
    ASSERT_TRUE(tmux.WaitFor("Available Connections ")) << tmux.Capture();
    tmux.SendLine("list versions");
    ASSERT_TRUE(tmux.WaitFor("  -Version 11.4")) << tmux.Capture();
    tmux.SendLine("list release 11.3");
    ASSERT_TRUE(tmux.WaitFor("  -Version 11.3/Release10")) << tmux.Capture();
    tmux.SendLine("debug on");
    ASSERT_TRUE(tmux.WaitFor("Debug mode Enabled")) << tmux.Capture();
    tmux.SendLine("no such command");
    ASSERT_TRUE(tmux.WaitFor(kUnrecognised)) << tmux.Capture();

    // On a terminal the coloured pieces carry colour sequences: the commands of the help table, the
    // current release in light green and the refusal in light red.
    const std::string coloured = tmux.Capture(true);
    // The patterns accept any colour number, because tmux writes its own sequences for the
    // captured screen. The exact bytes are checked in the dispatch test on a pseudo-terminal.
    EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*m"
                                                       "show current release")))
        << coloured;
    EXPECT_TRUE(std::regex_search(coloured, std::regex("Current Release   : \x1b\\[[0-9;]*mRelease7")))
        << coloured;
    EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*mError: Unrecognized command")))
        << coloured;

    tmux.SendLine("quit");
    // The unrecognised command is a failure of the run: 1, as through a pipe.
    EXPECT_EQ(tmux.WaitForExit(), 1) << tmux.Capture();
    // Captured after the program has ended, so the farewell is complete on the screen.
    const std::string screen = tmux.Capture();
    EXPECT_NE(screen.find(std::string(kFarewell) + "\n\n" + kFarewell), std::string::npos) << screen;
}

}  // namespace
