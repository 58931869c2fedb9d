/*
 * Feeds typed answers to TConfig and compares the printed dialogue, the fields of the install
 * context and the JSON settings file with what is expected. The answers must be in place before a
 * prompt runs, and they are used up in the order of the questions, so one line too many or too few
 * shifts all that follow. Tests that run the whole dialogue also set
 * Context.TestApplicationConnection, whose result decides whether the connection's answers are
 * kept. The last test replaces the scripted input with a pseudo-terminal, because masking needs
 * real key presses.
 */
#include "InstallerTestSupport.h"
#include "installer/uConfig.h"
#include "platform/Json.h"

using namespace platform;

namespace {

// Each test has its own folder, and appsetting.config is either written empty beforehand or left
// out to act as a first start.
class Prompts : public InstallerTest {
protected:
    // Makes a folder that can stand as the answer to prompt 5. The crm element has the same name
    // as the project in Answers.
    std::string ScriptFolder() {
        std::filesystem::create_directories(Dir() / "scripts");
        WriteWhole(
            File("scripts/qoapps.xml"),
            "<connections><crm><type>db</type><db>postgre</db><dbuser>crm</dbuser></crm></connections>");
        return File("scripts");
    }
    // Answers to the fourteen prompts (the repository URL kept as it is); the run script folder holds the
    // connection.
    std::string Answers(const std::string& third = "D:\\Apps\\web\n") {
        // The default third ends in a line break and gets another one, so it answers prompt 3 and
        // leaves prompt 4 empty. With "\nD:\\Apps\\web\n" prompt 3 first gets an empty line, then
        // the path, and prompt 4 is still empty. The last empty line is prompt 14 and keeps the
        // URL. Calling ScriptFolder here also writes the XML file before the dialogue starts.
        return "crm\n"
               "tok-9\n" +
               third + "\n" +           // 4 optional
               ScriptFolder() + "\n" +  // 5
               "\n"                     // 6 optional
               "D:\\tolvi\nD:\\vyk\\api\nD:\\vyk\\script\nD:\\vyk\\svc\n64bit\n"
               "Version 11.4\n"
               "R3\n"
               "\n";
    }
};

struct NumberCase {
    const char* in;
    const char* out;
};

// Filters characters and does not parse a number: "1,2" loses its comma and becomes "12", and a
// text without digits gives an empty string.
TEST(ExtractNumbers, KeepsDigitsAndFullStops) {
    const NumberCase cases[] = {{"Version 11.4", "11.4"}, {"v11.3b", "11.3"}, {"none", ""}, {"1,2", "12"}};
    TInstallContext Context;
    TConfig config(Context);
    for (const NumberCase& c : cases) EXPECT_EQ(config.ExtractNumbers(c.in), c.out) << c.in;
}

// The prompt is printed once and each empty answer adds only the message, so two empty lines give
// two messages before "value" is taken.
TEST_F(Prompts, MandatoryPromptRepeatsUntilAnswered) {
    Input("\n\nvalue\n");
    TConfig config(Context);
    EXPECT_EQ(config.ReadInputs("Zantro VYK API Path", true), "value");
    EXPECT_EQ(Output(),
              "Zantro VYK API Path: \nZantro VYK API Path is mandatory. Please enter the required details.\n"
              "\nZantro VYK API Path is mandatory. Please enter the required details.\n");
    // An optional prompt accepts the first empty line and returns it, without going on to "later".
    Input("\nlater\n");
    EXPECT_EQ(config.ReadInputs("Zantro Dev code Path", false), "");
}

TEST_F(Prompts, NumberedPromptsFillTheGlobalsAndStoreAWorkingConnection) {
    WriteWhole(File("appsetting.config"), "");
    Input(Answers("\nD:\\Apps\\web\n"));  // the mandatory third prompt is answered on the second try
    bool tested = false;
    // The flag shows that the connection test was really called; the return value of FillUserInfo
    // alone would not prove that.
    Context.TestApplicationConnection = [&] {
        tested = true;
        return true;
    };
    TConfig config(Context);
    EXPECT_TRUE(config.FillUserInfo());
    EXPECT_TRUE(tested);
    EXPECT_EQ(Context.ProjectName, "crm");
    EXPECT_EQ(Context.AccessToken, "tok-9");
    // The field holds each backslash doubled, D:\\Apps\\web as plain text, while the parsed
    // settings below give the single ones that were typed.
    EXPECT_EQ(Context.RunWebCodePath, "D:\\\\Apps\\\\web");
    EXPECT_EQ(Context.VykApiPath, "D:\\\\vyk\\\\api");
    EXPECT_EQ(Context.AppArchitecture, "64bit");
    EXPECT_EQ(Context.CurrentVersion, "Version 11.4");
    EXPECT_EQ(Context.CurrentRelease, "R3");
    const std::string out = Output();
    // Searching from position 0 and expecting 0 makes this a test of how the output begins.
    // Answers are not echoed, so prompts 1 and 2 stand on one line.
    EXPECT_EQ(
        out.rfind("\nConfiguration Settings:\n=========================\n\n1.Project Name: 2.Access_Token: \n"
                  "3.Zantro Run Webcode Path: \nZantro Run Webcode Path is mandatory.",
                  0),
        0u)
        << out;
    EXPECT_NE(out.find("12.Zantro current Version name: 13.Zantro current Release name: "),
              std::string::npos);
    EXPECT_NE(out.find("Connection added successfuly"), std::string::npos);
    // The typed token must not turn up anywhere in the output.
    EXPECT_EQ(out.find("tok-9"), std::string::npos);

    const TJSONValue doc = ParseJSON(ReadWhole(File("appsetting.config")));
    EXPECT_EQ(doc["appsettings"]["crm"]["runwebcodepath"], "D:\\Apps\\web");
    EXPECT_EQ(doc["appsettings"]["crm"]["currentversionname"], "Version 11.4");
    EXPECT_TRUE(ConnectionExists(Context, "crm"));
}

// The dialogue as a whole: each prompt under its number, the folder prompts that need an answer asking
// again after an empty one, and each folder answer kept in its own field and settings member.
TEST_F(Prompts, EachPromptUnderItsNumberAndEachFolderUnderItsSetting) {
    WriteWhole(File("appsetting.config"), "");
    // Ties a context field to its settings key and to an answer that no other folder uses, so two
    // swapped settings would be noticed.
    struct Folder {
        std::string* field;
        const char* key;
        std::string answer;
    };
    const Folder folders[] = {{&Context.RunWebCodePath, "runwebcodepath", File("f3")},
                              {&Context.DevWebCodePath, "devwebcodepath", File("f4")},
                              {&Context.RunScriptPath, "runscriptpath", ScriptFolder()},
                              {&Context.DevScriptPath, "devscriptpath", File("f6")},
                              {&Context.TolviConnectPath, "tolviconnectpath", File("f7")},
                              {&Context.VykApiPath, "vykapipath", File("f8")},
                              {&Context.VykScriptPath, "vykscriptpath", File("f9")},
                              {&Context.VykServicePath, "vykservicepath", File("f10")}};
    std::string answers = "crm\ntok\n";
    // The two dev folders are optional and get their answer at once. The other six get an empty
    // line first, which makes them ask again: f3 is sent as an empty line and then its path, f4 as
    // its path alone.
    for (const Folder& f : folders)
        answers +=
            (f.key == std::string("devwebcodepath") || f.key == std::string("devscriptpath") ? "" : "\n") +
            f.answer + "\n";
    Input(answers + "64bit\n11.4\nR3\n\n");
    Context.TestApplicationConnection = [] { return true; };
    TConfig config(Context);
    ASSERT_TRUE(config.FillUserInfo());
    // Builds what a mandatory prompt prints when its first answer is empty: the prompt, then the
    // message, after which the next number follows directly.
    const auto again = [](const std::string& prompt) {
        return prompt + ": \n" + prompt + " is mandatory. Please enter the required details.\n";
    };
    const std::string expected =
        "\nConfiguration Settings:\n=========================\n\n1.Project Name: 2.Access_Token: \n3." +
        again("Zantro Run Webcode Path") + "4.Zantro Dev code Path: 5." + again("Zantro Run Script Path") +
        "6.Zantro Dev script Path (applies to 11.3 only, not 11.4): 7." + again("Zantro tolviconnect Path") +
        "8." + again("Zantro VYK API Path") + "9." + again("Zantro VYK Script Path") + "10." +
        again("Zantro VYK service Path") +
        "11.Zantro apparchitecture (32bit/64bit): 12.Zantro current Version name: 13.Zantro current Release "
        "name: 14.Git repository URL (contents URL of the releases) [" +
        DefaultGitPatchUrl() + "]: \n";
    const std::string out = Output();
    // Only the beginning is compared, since more text may follow the dialogue. Output that is too
    // short fails as well, because substr then returns less than expected.
    EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
    const TJSONValue doc = ParseJSON(ReadWhole(File("appsetting.config")));
    // These answers contain no backslashes, so field, settings file and typed text can be compared
    // without any doubling.
    for (const Folder& f : folders) {
        EXPECT_EQ(*f.field, f.answer) << f.key;
        EXPECT_EQ(doc["appsettings"]["crm"][f.key], f.answer) << f.key;
    }
}

// The crm entry is in the file but its path is empty, so the answers were not stored. This calls
// FillUserInfo directly; the next test goes through readactiveconnection, after which no entry is
// left.
TEST_F(Prompts, AFailedTestIsNotWrittenToTheSettings) {
    WriteWhole(File("appsetting.config"), "");
    Input(Answers());
    Context.TestApplicationConnection = [] { return false; };
    TConfig config(Context);
    EXPECT_FALSE(config.FillUserInfo());
    EXPECT_NE(Output().find("Unable to create connection\n\n"), std::string::npos);
    const TJSONValue doc = ParseJSON(ReadWhole(File("appsetting.config")));
    EXPECT_EQ(doc["appsettings"]["crm"]["runwebcodepath"], "");
}

// A first start whose connection test fails makes no connection active and does not say it did.
TEST_F(Prompts, FirstStartWithAFailedTestActivatesNothing) {
    // No settings file is written first, which is what makes this a first start.
    Input(Answers());
    Context.TestApplicationConnection = [] { return false; };
    TConfig config(Context);
    config.readactiveconnection();
    const std::string out = Output();
    EXPECT_EQ(out.find("Making crm as a active connection."), std::string::npos) << out;
    EXPECT_NE(out.find("No active connection: crm was not kept, its connection test failed (of its answers "
                       "only the repository URL was kept); mend the cause and answer again with: config new "
                       "crm\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Current active connection"), std::string::npos) << out;
    // No empty connection is read or left behind for the next start.
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(Context.ActiveApp, "crm");
    const TJSONValue doc = ParseJSON(ReadWhole(File("appsetting.config")));
    // Both are checked because a name in activeapp without an entry, or an empty entry, would be
    // met by the next start.
    EXPECT_EQ(doc["activeapp"], "");
    EXPECT_TRUE(doc["appsettings"].empty()) << doc.dump();
}

// The connection test succeeds here, so the flag alone accounts for the missing line.
TEST_F(Prompts, EditFlagSilencesTheSuccessLine) {
    WriteWhole(File("appsetting.config"), "");
    Input(Answers());
    Context.TestApplicationConnection = [] { return true; };
    TConfig config(Context);
    config.configeditflag = true;
    config.FillUserInfo();
    EXPECT_EQ(Output().find("Connection added successfuly"), std::string::npos);
}

TEST_F(Prompts, FirstStartInAnEmptyFolderDefinesAndActivatesTheConnection) {
    Input(Answers());
    Context.TestApplicationConnection = [] { return true; };
    TConfig config(Context);
    config.readactiveconnection();
    const std::string out = Output();
    EXPECT_NE(out.find("\nYou have not slected any connection as defalut connection.\n"
                       "Making crm as a active connection.\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nCurrent active connection :crm\nInitiating Application...\nApplication Ready..!\n"),
              std::string::npos)
        << out;
    const TJSONValue doc = ParseJSON(ReadWhole(File("appsetting.config")));
    EXPECT_EQ(doc["activeapp"], "crm");
    EXPECT_EQ(doc.begin().key(), "activeapp");
    EXPECT_EQ(Context.ActiveApp, "crm");

    // the restart
    ResetInstallContext(Context);
    // The reset empties the context, so the working folder has to be set again for the settings
    // file to be found. Whatever the context holds afterwards was read from that file.
    Context.WorkingFolder = Dir().string() + "/";
    // No answers are supplied, as a start with an active connection is expected to ask nothing.
    Input("");
    TConfig again(Context);
    again.readactiveconnection();
    EXPECT_EQ(Output(), "Current active connection :crm\nInitiating Application...\nApplication Ready..!\n");
    // The token was cleared by the reset, so this shows that it comes back from the settings as it
    // was typed.
    EXPECT_EQ(Context.AccessToken, "tok-9");
}

// Question 14 takes the repository URL (asked again for a text that is no http or https URL with a host);
// the folders the answers name are made once the connection is written, and those that cannot be made are
// named with their setting and fail the run.
TEST_F(Prompts, TheRepositoryUrlIsAskedAndTheFoldersAreMade) {
    WriteWhole(File("appsetting.config"), "");
    // A plain file where a parent folder would be needed makes creating the folder below it fail
    // with "Not a directory".
    WriteWhole(File("in-the-way"), "a file");
    // svc answers both prompt 9 and prompt 10, to show that a folder named twice is made and
    // reported once, under the first setting.
    const std::string web = File("deploy/web"), svc = File("deploy/vyk/svc");
    // The answers in order: web for 3, none for 4, the scripts for 5, none for 6, the blocked path
    // for 7, a drive-letter path for 8 and svc for 9 and 10. Prompt 14 gets an ftp address, which
    // is turned down, and then an https one.
    Input("crm\ntok\n" + web + "\n\n" + ScriptFolder() + "\n\n" + File("in-the-way/tolvi") +
          "\nD:\\vyk\\api\n" + svc + "\n" + svc +
          "\n64bit\n11.4\nR3\n"
          "ftp://git.example/x\nhttps://git.example/repos/z/contents\n");
    Context.TestApplicationConnection = [] { return true; };
    TConfig config(Context);
    config.FillUserInfo();
    const std::string out = Output();
    EXPECT_NE(
        out.find("14.Git repository URL (contents URL of the releases) [" + DefaultGitPatchUrl() +
                 "]: \n\"ftp://git.example/x\" is not an http or https URL with a host. Please enter the "
                 "repository URL.\nGit repository URL (contents URL of the releases) ["),
        std::string::npos)
        << out;
    // The typed URL had no slash at its end; one is added before it is kept. In the file it stands
    // at the top level, not inside the connection.
    EXPECT_EQ(Context.GitUrl, "https://git.example/repos/z/contents/");
    EXPECT_EQ(ParseJSON(ReadWhole(File("appsetting.config")))["gitpatchurl"],
              "https://git.example/repos/z/contents/");

    EXPECT_TRUE(std::filesystem::is_directory(web));
    EXPECT_TRUE(std::filesystem::is_directory(svc));
    EXPECT_NE(out.find("Made the folder " + web + " (runwebcodepath)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Made the folder " + svc + " (vykscriptpath)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("(vykservicepath)"), std::string::npos) << "made once, for the first setting\n" << out;
    EXPECT_EQ(out.find("(runscriptpath)"), std::string::npos) << "already there\n" << out;
    EXPECT_NE(out.find("Error: The folder " + File("in-the-way/tolvi") +
                       " (tolviconnectpath) could not be made: Not a directory\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("Error: The folder D:\\vyk\\api (vykapipath) could not be made: drive-letter paths are "
                 "not supported on this platform\n"),
        std::string::npos)
        << out;
    // One folder that cannot be made does not stop the others, but the run as a whole counts as
    // failed.
    EXPECT_TRUE(RunFailed(Context));
    // The connection is written all the same: the settings name the folders, to be mended by config edit.
    EXPECT_TRUE(ConnectionExists(Context, "crm"));
}

TEST_F(Prompts, UserInfoShowsTheSettingsWithoutTheToken) {
    Context.ProjectName = "crm";
    Context.GitUrl = "https://git.example/c/";
    // This token has five characters and is shown as twelve asterisks, so the mask does not give
    // its length away.
    Context.AccessToken = "tok-9";
    Context.RunWebCodePath = "D:\\\\web";
    // The values from here on differ from each other, so a label printed with the wrong field
    // would fail the comparison.
    Context.DevWebCodePath = "dev-web";
    Context.RunScriptPath = "run-kmv";
    Context.DevScriptPath = "dev-kmv";
    Context.TolviConnectPath = "tolvi";
    Context.VykApiPath = "vyk-api";
    Context.VykScriptPath = "vyk-kmv";
    Context.VykServicePath = "vyk-svc";
    Context.AppArchitecture = "64bit";
    Context.CurrentVersion = "Version 11.4";
    Context.CurrentRelease = "R3";
    // Any answer but M will do, as the test looks only at the display and at the answer kept in
    // userresp.
    Input("x\n");
    TConfig config(Context);
    config.UserInfo();
    EXPECT_EQ(
        Output(),
        "\nCurrent Configuration:\n=========================\nProject Name        : crm\n"
        "GIT Release URL      : https://git.example/c/\nGit Access Token    : ************\n"
        "Zantro run webcode Path     : D:\\web\nZantro Dev Code Path     : dev-web\n"
        "Zantro Scripts Path : run-kmv\nVYK service Path     : vyk-svc\nZantro devscript Path : dev-kmv\n"
        "Zantro tolviconnectpath Path : tolvi\nZantro VYK api path Path : vyk-api\n"
        "Zantro vykscriptpath Path : vyk-kmv\nZantro apparchitecture : 64bit\n"
        "Zantro current Version name : Version 11.4\nZantro current Release name : R3\n\n"
        "Do you want to continue with these settings?\n\nPress 'M' to Moodify\n");
    EXPECT_EQ(Context.RunWebCodePath, "D:\\web");  // halved in the field too
    EXPECT_EQ(config.userresp, "x");
}

}  // namespace

#include <fcntl.h>
#include <pty.h>
#include <termios.h>

namespace {

// Needs a pseudo-terminal: the test types on the master side while the console under test reads
// and echoes on the slave side.
TEST_F(Prompts, TokenIsTypedMaskedOnATerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    ::tcgetattr(slave, &t);
    // With output processing on, the terminal would turn each line feed into CR LF and the echo
    // compared below would differ.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Without ECHO only the console's own asterisks come back, and without ICANON the delete key
    // reaches the console as a byte instead of being handled by the terminal.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // Keeps the Enter key a carriage return, as it is typed in the keys below.
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    // A read waits for at least one byte and has no time limit.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(slave, TCSANOW, &t);
    // Types "tok", deletes the k, then types "k-1" and Enter, which leaves tok-1. The hex escape
    // ends before the k because k is not a hex digit.
    const std::string keys = "tok\x7fk-1\r";
    // Written only after the modes are set, since the terminal treats keys by the modes in force
    // when they arrive.
    ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    std::string token;
    {
        // The block limits the console's life, and the installer's pointer to it is cleared before
        // it ends so that it does not dangle.
        platform::TConsole terminal(slave, slave);
        SetInstallerConsole(&terminal);
        TConfig config(Context);
        token = config.EncryptString();
        SetInstallerConsole(nullptr);
    }
    // The echo is collected while both ends are still open.
    const std::string echo = DrainPty(master);
    ::close(slave);
    ::close(master);
    EXPECT_EQ(token, "tok-1");
    // Three asterisks for "tok", then back, blank and back to wipe one, three more for "k-1", and
    // the line end for Enter.
    EXPECT_EQ(echo, "***\b \b***\n");
}

}  // namespace
