// The "config ..." commands on a settings file written by the settings object.
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "foundation/uQoLog.h"
#include "installer/VuVurizuruv18.h"
#include "installer/uConfig.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "tests/installer/InstallerTestSupport.h"

using namespace platform;

namespace {

class ConfigCommandTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        main_ = std::make_unique<TMain>(Context);
    }
    void TearDown() override {
        main_.reset();
        InstallerTest::TearDown();
    }
    // Connections prod (active) and test, written as the settings object writes a new file.
    void WriteSettings(bool withGitUrl = true) {
        TConfig config(Context);
        TJSONValue doc = ParseJSON(config.CreateJson("prod"));
        doc["appsettings"]["prod"]["projectname"] = "prod";
        doc["appsettings"]["prod"]["runwebcodepath"] = "D:\\Apps\\prod\\web";
        TJSONValue test = doc["appsettings"]["prod"];
        test["projectname"] = "test,extra";
        test["runwebcodepath"] = "D:\\Apps\\test\\web";
        test["currentversionname"] = "Version 11.3";
        test["currentpatchname"] = "Release2";
        doc["appsettings"]["test"] = test;
        doc["activeapp"] = "prod";
        if (!withGitUrl) RemovePair(doc, "gitpatchurl");
        config.createconfigfile(JSONToString(doc), "appsetting.config");
        Context.ActiveApp = "prod";
    }
    std::string Settings() { return ReadWhole(File("appsetting.config")); }
    TJSONValue SettingsJson() { return ParseJSON(NormaliseConfigText(Settings())); }
    static std::vector<std::string> Keys(const TJSONValue& o) {
        std::vector<std::string> keys;
        for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
        return keys;
    }
    std::string Run(const std::string& line, const std::string& input = "") {
        Input(input);
        main_->parseCommand(line);
        return Output();
    }
    std::unique_ptr<TMain> main_;
};

TEST_F(ConfigCommandTest, ListShowsTheConnectionsInFileOrder) {
    WriteSettings();
    EXPECT_EQ(Run("  config list app"), "\nAvailable Connections \n==================\n  -prod\n  -test\n");
}

TEST_F(ConfigCommandTest, ListSetAndDeleteWithoutASettingsFile) {
    const std::string none = "Connection not found need to add new connection\n";
    EXPECT_EQ(Run("config list app"), "\nAvailable Connections \n==================\n" + none);
    EXPECT_EQ(Run("config set prod"), none);
    EXPECT_EQ(Run("config delete prod"), none);
    EXPECT_FALSE(FileExists(File("appsetting.config")));
}

TEST_F(ConfigCommandTest, SetMakesTheConnectionActiveAndReadsItsSettings) {
    WriteSettings();
    EXPECT_EQ(Run("config set Test"), "\nCurrent active connection :test\n");
    EXPECT_EQ(Context.ActiveApp, "test");
    EXPECT_EQ(Context.ProjectName, "test");
    EXPECT_EQ(Context.RunWebCodePath, "D:\\\\Apps\\\\test\\\\web");
    EXPECT_EQ(Context.CurrentVersion, "Version 11.3");
    EXPECT_EQ(Context.CurrentRelease, "Release2");
    const TJSONValue doc = SettingsJson();
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"adminpwd", "gitpatchurl", "appsettings",
                                                   "fieldcipherkeycheck", "activeapp"}));
    EXPECT_EQ(doc["activeapp"], "test");
    EXPECT_EQ(doc["appsettings"]["prod"]["runwebcodepath"], "D:\\Apps\\prod\\web");  // backslashes kept
    EXPECT_FALSE(main_->Config);
}

TEST_F(ConfigCommandTest, SetRefusesANameWithoutSettings) {
    WriteSettings();
    const std::string before = Settings();
    EXPECT_EQ(Run("config set ghost"),
              "\nConnection ghost has no settings in appsetting.config; the active connection is not "
              "changed.\n");
    EXPECT_EQ(Settings(), before);
    EXPECT_EQ(Context.ActiveApp, "prod");
}

TEST_F(ConfigCommandTest, SetAndDeleteNeedAName) {
    WriteSettings();
    EXPECT_EQ(Run("config set"), "\nPlease check given command once again \n");
    EXPECT_EQ(Run("config   delete "), "\nPlease check given command once again \n");
}

TEST_F(ConfigCommandTest, SetForTheInstallCommandsReturnsWithoutPrompting) {
    WriteSettings();
    Input("");
    main_->HandleAllConfigCommand("config set test", true);
    EXPECT_EQ(Output(), "\nCurrent active connection :test\n");
    EXPECT_EQ(Context.ActiveApp, "test");
}

TEST_F(ConfigCommandTest, TheActiveConnectionCannotBeDeleted) {
    WriteSettings();
    const std::string before = Settings();
    EXPECT_EQ(Run("config delete PROD"), "You cannot delete active connection\n");
    EXPECT_EQ(Settings(), before);
}

TEST_F(ConfigCommandTest, DeleteRemovesTheConnectionOnly) {
    WriteSettings();
    EXPECT_EQ(Run("config delete TEST"), "Connection Deleted successfully..! \n");
    const TJSONValue doc = SettingsJson();
    EXPECT_EQ(Keys(doc["appsettings"]), (std::vector<std::string>{"prod"}));
    EXPECT_EQ(doc["activeapp"], "prod");
    const std::string before = Settings();
    EXPECT_EQ(Run("config delete nobody"), "\n");
    EXPECT_EQ(Settings(), before);
}

TEST_F(ConfigCommandTest, GitUrlIsStoredAndTakenAtOnce) {
    WriteSettings();
    EXPECT_EQ(Run("config set giturl", "https://git.example/repos/x/contents/\n"),
              "\nWrite a git url :Git url is updated successfully..!\n");
    EXPECT_EQ(Context.GitUrl, "https://git.example/repos/x/contents/");
    const TJSONValue doc = SettingsJson();
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"activeapp", "adminpwd", "appsettings",
                                                   "fieldcipherkeycheck", "gitpatchurl"}));
    EXPECT_EQ(doc["gitpatchurl"], "https://git.example/repos/x/contents/");
}

TEST_F(ConfigCommandTest, GitUrlWithoutItsSettingHoldsForThisRunOnly) {
    WriteSettings(false);
    const std::string before = Settings();
    EXPECT_EQ(Run("config set giturl", "https://other/\n"), "\nWrite a git url :");
    EXPECT_EQ(Context.GitUrl, "https://other/");
    EXPECT_EQ(Settings(), before);
}

TEST_F(ConfigCommandTest, ASettingsFileThatIsNoJsonIsReportedAndTheOperatorPressesEnter) {
    WriteWhole(File("appsetting.config"), "{not json");
    const std::string out = Run("config list app", "\n");
    EXPECT_EQ(out.rfind("\nAvailable Connections \n==================\nError: ", 0), 0u) << out;
    EXPECT_FALSE(main_->PromptOnly);
}

TEST_F(ConfigCommandTest, SubCommandWordsAreFoundAnywhereInTheLine) {
    WriteSettings();
    const std::string before = Settings();
    // "reset" holds "set": this is an attempt to make "reset" active, not a deletion.
    EXPECT_EQ(Run("config delete reset"),
              "\nConnection reset has no settings in appsetting.config; the active connection is not "
              "changed.\n");
    EXPECT_EQ(Settings(), before);
    // A line matching no sub-command does nothing.
    EXPECT_EQ(Run("config something"), "");
}

TEST_F(ConfigCommandTest, DeleteOfANameWithNewInItStartsTheNewConnectionDialogue) {
    WriteSettings();
    Input("");  // the dialogue meets the end of input: the command is not done
    EXPECT_THROW(main_->parseCommand("config delete newapp"), TEndOfInput);
    EXPECT_NE(Output().find("Configuration Settings:"), std::string::npos) << Output();
    EXPECT_NE(Settings().find("\"test\""), std::string::npos);
}

TEST_F(ConfigCommandTest, SetForTheInstallCommandsWithoutAnActiveAppSettingAsksForTheNextCommand) {
    WriteSettings();
    TJSONValue doc = SettingsJson();
    RemovePair(doc, "activeapp");
    WriteWhole(File("appsetting.config"), JSONToString(doc));
    Input("echo next\n");
    main_->HandleAllConfigCommand("config set test", true);
    EXPECT_EQ(Output(), "Please check your app name \nVuVurizuruv> echo command found\necho next\n");
    EXPECT_EQ(Context.ActiveApp, "prod");
}

}  // namespace
