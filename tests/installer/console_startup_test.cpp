// The program's start-up: the first command from the arguments or the console, the command loop and the
// normal end at the end of the console input.
#include <gtest/gtest.h>

#include "foundation/uQoLog.h"
#include "installer/VuVurizuruv18.h"
#include "installer/uConfig.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "tests/installer/InstallerTestSupport.h"

using namespace platform;

namespace {

const char* const kUnrecognised =
    "\nError: Unrecognized command. Type 'h' or 'help' for a list of available commands.\n";

class StartUpTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        InstallerLogFile = File("VuVurizuruvLogs/run.log");
        TConfig config(Context);
        TJSONValue doc = ParseJSON(config.CreateJson("crm"));
        doc["activeapp"] = "crm";
        doc["appsettings"]["crm"]["projectname"] = "crm";
        doc["appsettings"]["crm"]["currentversionname"] = "Version 11.3";
        doc["appsettings"]["crm"]["currentpatchname"] = "Release1";
        config.createconfigfile(JSONToString(doc), "appsetting.config");
    }
    void TearDown() override {
        DebugMode = false;
        InstallerLogFile.clear();
        InstallerTest::TearDown();
    }
    // The output after the settings have been read: from the first prompt on.
    std::string FromFirstPrompt(const std::string& out) {
        const std::string ready = "Application Ready..!\n";
        const size_t at = out.find(ready);
        return at == std::string::npos ? out : out.substr(at + ready.size());
    }
};

TEST_F(StartUpTest, TheArgumentsJoinedByBlanksFormTheFirstCommand) {
    Input("");
    TMain main(Context);
    main.SetApplication({"echo", "11.3", "Release2"});
    EXPECT_EQ(Context.CommandLine, "echo 11.3 Release2");
    // The prompt is printed first; the command's output follows it on the same line; the echo ends with
    // the prompt alone, and the end of the input ends the loop.
    EXPECT_EQ(FromFirstPrompt(Output()),
              "\nVuVurizuruv> echo command found\necho 11.3 Release2\nVuVurizuruv> ");
    EXPECT_EQ(Context.ActiveApp, "crm");
    EXPECT_EQ(Context.CurrentVersion, "Version 11.3");
    EXPECT_EQ(Context.AdminPassword, InitialAdminPassword());
    EXPECT_FALSE(main.Config);
    EXPECT_FALSE(main.git);
}

TEST_F(StartUpTest, HelpAsTheOnlyArgumentIsTheHelpCommand) {
    Input("");
    TMain main(Context);
    main.SetApplication({"help"});
    EXPECT_EQ(Context.CommandLine, "help");
    const std::string out = FromFirstPrompt(Output());
    EXPECT_EQ(out.find(kUnrecognised), std::string::npos) << out;
    EXPECT_NE(out.find("Command\t\t\t\t\t\tPurpose"), std::string::npos) << out;
}

TEST_F(StartUpTest, LinesFromTheConsoleUntilItsEnd) {
    Input("show current release\n\necho x\nnonsense\n");
    TMain main(Context);
    main.SetApplication({});
    EXPECT_EQ(FromFirstPrompt(Output()),
              "\nVuVurizuruv> "
              "\nCurrent Version : Version 11.3\nCurrent Release   : Release1\n"
              "\nVuVurizuruv> "  // form E
              "VuVurizuruv> "    // an empty line: form P
              "echo command found\necho x\n"
              "VuVurizuruv> " +
                  std::string(kUnrecognised) + "\nVuVurizuruv> ");
}

TEST_F(StartUpTest, TheProgramGreetsRunsAndEndsWithCodeZeroAtTheEndOfInput) {
    Input("echo bye\n");
    EXPECT_EQ(RunInstaller(Context, {}), 0);
    const std::string out = Output();
    EXPECT_EQ(out.rfind("\n======================================\n         ZANTRO INSTALLER\n", 0), 0u)
        << out;
    EXPECT_NE(out.find("Current active connection :crm\nInitiating Application...\nApplication Ready..!\n"),
              std::string::npos)
        << out;
    const std::string tail = "\nVuVurizuruv> echo command found\necho bye\nVuVurizuruv> \n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_TRUE(DirectoryExists(File("QoPlugins")));
    EXPECT_TRUE(DirectoryExists(File("ZantroReleases")));
    EXPECT_EQ(MainObject, nullptr);
}

// Settings that cannot be read: the error names the file and the place, Enter is read, and no command
// runs on them; the run ends with 1.
TEST_F(StartUpTest, UnreadableSettingsAreNamedAndNoCommandRuns) {
    WriteWhole(File("appsetting.config"), "{\"activeapp\":\"crm\"");  // not JSON
    Input("\necho after\n");
    EXPECT_EQ(RunInstaller(Context, {}), 1);
    const std::string out = Output();
    const std::string error =
        "Error :The settings file " + File("appsetting.config") +
        " cannot be read: [json.exception.parse_error.101] parse error at line 1, column ";
    EXPECT_NE(out.find(error), std::string::npos) << out;
    EXPECT_EQ(out.find("echo"), std::string::npos) << out;
    EXPECT_EQ(out.find("VuVurizuruv> "), std::string::npos) << out;
}

}  // namespace
