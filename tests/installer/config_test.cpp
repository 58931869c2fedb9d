#include <sys/stat.h>

#include "InstallerTestSupport.h"
#include "foundation/uAES.h"
#include "foundation/uQoLog.h"
#include "installer/uConfig.h"
#include "platform/Json.h"

using namespace platform;

namespace {

class ConfigFile : public InstallerTest {
protected:
    void SetGlobals() {
        Ctx().ProjectName = "crm";
        Ctx().AccessToken = "tok-123";
        Ctx().RunWebCodePath = "D:\\\\Apps\\\\crm\\\\web";
        Ctx().DevWebCodePath = "";
        Ctx().RunScriptPath = "D:\\\\Apps\\\\crm\\\\scripts";
        Ctx().DevScriptPath = "";
        Ctx().TolviConnectPath = "\\\\\\\\server\\\\share\\\\tolvi";  // a UNC path: \\server\share\tolvi
        Ctx().VykApiPath = "D:\\\\vyk\\\\api";
        Ctx().VykScriptPath = "D:\\\\vyk\\\\script";
        Ctx().VykServicePath = "D:\\\\vyk\\\\service";
        Ctx().AppArchitecture = "64bit";
        Ctx().CurrentVersion = "Version 11.4";
        Ctx().CurrentRelease = "R7";
    }
    std::string ConfigText() { return ReadWhole(File("appsetting.config")); }
    TJSONValue ConfigJson() { return ParseJSON(ConfigText()); }
    static std::vector<std::string> Keys(const TJSONValue& o) {
        std::vector<std::string> keys;
        for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
        return keys;
    }
};

TEST(ConfigText, ReadingRulesForBackslashes) {
    EXPECT_EQ(NormaliseConfigText("  {\"a\":\"C:\\x\"}\r\n"), "{\"a\":\"C:\\\\x\"}");
    EXPECT_EQ(NormaliseConfigText("{\"a\":\"C:\\\\x\"}"), "{\"a\":\"C:\\\\x\"}");
    EXPECT_EQ(FolderValueToGlobal("C:\\a\\b"), "C:\\\\a\\\\b");
    EXPECT_EQ(FolderGlobalToValue("C:\\\\a\\\\b"), "C:\\a\\b");
}

TEST(ConfigText, RepositoryUrlsNeedHttpOrHttpsAndAHost) {
    for (const char* url : {"https://api.git.invalid/repos/zantro/ZantroReleases/contents/",
                            "http://127.0.0.1:8080/repos/x/contents/", "HTTPS://host", "http://host/"})
        EXPECT_TRUE(IsRepositoryUrl(url)) << url;
    for (const char* url : {"123", "", "host/contents/", "ftp://host/", "file:///etc/", "http://",
                            "http:///contents/", "https://user@host/", "http://host:port/", "http://ho st/"})
        EXPECT_FALSE(IsRepositoryUrl(url)) << url;
}

TEST_F(ConfigFile, AMalformedSettingsFileIsNamedWithTheParsersPlace) {
    WriteWhole(WorkingFile("appsetting.config"), "{\"activeapp\":\"app1\",\"adminpwd\":\"x");
    TConfig config;
    try {
        config.readReleasePasswordandGitUrl();
        FAIL() << "no error";
    } catch (const ESettingsFileError& e) {
        const std::string text = e.what();
        EXPECT_EQ(
            text.rfind("The settings file " + WorkingFile("appsetting.config") + " cannot be read: ", 0), 0u)
            << text;
        EXPECT_NE(text.find("line 1, column "), std::string::npos) << text;
    }
    WriteWhole(WorkingFile("appsetting.config"), "{\"activeapp\":\"app1\"}");
    EXPECT_THROW(config.readReleasePasswordandGitUrl(), ESettingsFileError);
}

TEST_F(ConfigFile, CreateJsonWritesTheDefaultDocumentInItsMemberOrder) {
    TConfig config;
    const TJSONValue doc = ParseJSON(config.CreateJson("crm"));
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"activeapp", "adminpwd", "gitpatchurl", "appsettings"}));
    EXPECT_EQ(doc["activeapp"], "");
    EXPECT_EQ(DecryptFldValue(doc["adminpwd"].get<std::string>(), "t"), InitialAdminPassword());
    EXPECT_NE(doc["adminpwd"].get<std::string>(), InitialAdminPassword());
    EXPECT_EQ(Keys(doc["appsettings"]["crm"]),
              (std::vector<std::string>{"projectname", "Access_Token", "runwebcodepath", "devwebcodepath",
                                        "runscriptpath", "devscriptpath", "tolviconnectpath", "vykapipath",
                                        "vykscriptpath", "vykservicepath", "apparchitecture",
                                        "currentpatchname", "currentversionname"}));
}

TEST_F(ConfigFile, WrittenAsOneLineWithCrLfReadableByItsOwnerOnly) {
    TConfig config;
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    const std::string text = ConfigText();
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    struct stat st {};
    ASSERT_EQ(::stat(File("appsetting.config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigFile, NewConnectionRoundTripsEveryFolderGlobal) {
    TConfig config;
    config.createconfigfile(config.CreateJson("other"), "appsetting.config");
    SetGlobals();
    Ctx().DatabaseConnected = true;
    config.UpdateConfig("crm");
    const TJSONValue doc = ConfigJson();
    // a connection added by UpdateConfig has the version before the release
    const auto keys = Keys(doc["appsettings"]["crm"]);
    EXPECT_EQ(keys[11], "currentversionname");
    EXPECT_EQ(keys[12], "currentpatchname");
    EXPECT_EQ(doc["appsettings"]["crm"]["runwebcodepath"], "D:\\Apps\\crm\\web");
    EXPECT_EQ(doc["appsettings"]["crm"]["tolviconnectpath"], "\\\\server\\share\\tolvi");
    EXPECT_NE(doc["appsettings"]["crm"]["Access_Token"], "tok-123");
    EXPECT_EQ(ConfigText().find("tok-123"), std::string::npos);

    for (int round = 0; round < 3; ++round) {
        ResetInstallContext();
        Ctx().WorkingFolder = Dir().string() + "/";
        config.ReadConfig("crm", ParseJSON(config.readconfigfile()));
        EXPECT_EQ(Ctx().RunWebCodePath, "D:\\\\Apps\\\\crm\\\\web");
        EXPECT_EQ(Ctx().TolviConnectPath, "\\\\\\\\server\\\\share\\\\tolvi");
        EXPECT_EQ(Ctx().VykServicePath, "D:\\\\vyk\\\\service");
        EXPECT_EQ(Ctx().AccessToken, "tok-123");
        EXPECT_EQ(Ctx().ProjectName, "crm");
        EXPECT_EQ(Ctx().CurrentVersion, "Version 11.4");
        EXPECT_EQ(Ctx().CurrentRelease, "R7");
        Ctx().DatabaseConnected = true;
        config.UpdateConfig("crm");
    }
}

TEST_F(ConfigFile, HandEditedSingleBackslashesReadAsEscaped) {
    const std::string conn =
        "{\"projectname\":\"crm,extra\",\"Access_Token\":\"\",\"runwebcodepath\":\"%s\",\"devwebcodepath\":"
        "\"\","
        "\"runscriptpath\":\"\",\"devscriptpath\":\"\",\"tolviconnectpath\":\"\",\"vykapipath\":\"\","
        "\"vykscriptpath\":\"\",\"vykservicepath\":\"\",\"apparchitecture\":\"32bit\","
        "\"currentpatchname\":\"R1\",\"currentversionname\":\"Version\\r\\n11.3\"}";
    for (const char* folder : {"C:\\Apps\\web", "C:\\\\Apps\\\\web"}) {
        std::string c = conn;
        c.replace(c.find("%s"), 2, folder);
        WriteWhole(File("appsetting.config"), "{\"activeapp\":\"crm\",\"appsettings\":{\"crm\":" + c + "}}");
        TConfig config;
        config.ReadConfig("crm", ParseJSON(config.readconfigfile()));
        EXPECT_EQ(Ctx().RunWebCodePath, "C:\\\\Apps\\\\web") << folder;
        EXPECT_EQ(Ctx().ProjectNameEntered, "crm,extra");
        EXPECT_EQ(Ctx().ProjectName, "crm");
    }
}

TEST_F(ConfigFile, UpdateMatchesExactlyAndMovesTheChangedMemberToTheEnd) {
    TConfig config;
    config.createconfigfile(config.CreateJson("App1"), "appsetting.config");
    SetGlobals();
    Ctx().DatabaseConnected = true;
    config.UpdateConfig("Second");
    Ctx().CurrentRelease = "R8";
    config.UpdateConfig("App1");
    TJSONValue doc = ConfigJson();
    EXPECT_EQ(Keys(doc["appsettings"]), (std::vector<std::string>{"Second", "App1"}));
    // an updated member keeps its own member order
    EXPECT_EQ(Keys(doc["appsettings"]["App1"])[11], "currentpatchname");
    EXPECT_EQ(doc["appsettings"]["App1"]["currentpatchname"], "R8");
    config.UpdateConfig("app1");  // another case: a second member
    doc = ConfigJson();
    EXPECT_EQ(Keys(doc["appsettings"]), (std::vector<std::string>{"Second", "App1", "app1"}));
}

TEST_F(ConfigFile, FailedConnectionIsNeverWritten) {
    TConfig config;
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    const std::string before = ConfigText();
    SetGlobals();
    Ctx().DatabaseConnected = false;
    EXPECT_EXIT(config.UpdateConfig("crm"), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ConfigText(), before);
}

TEST_F(ConfigFile, RecordsTheInstalledVersionAndReleaseOfTheActiveConnection) {
    TConfig config;
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    Ctx().ActiveApp = "CRM";  // matched ignoring case
    config.updatecurrentpatch("Version 11.4", "R9");
    const TJSONValue doc = ConfigJson();
    const auto keys = Keys(doc["appsettings"]["crm"]);
    EXPECT_EQ(keys[keys.size() - 2], "currentversionname");
    EXPECT_EQ(keys.back(), "currentpatchname");
    EXPECT_EQ(doc["appsettings"]["crm"]["currentversionname"], "Version 11.4");
    EXPECT_EQ(doc["appsettings"]["crm"]["currentpatchname"], "R9");
}

TEST_F(ConfigFile, AdminPasswordChangeMovesItLastAndReadsBack) {
    TConfig config;
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    config.changeadminpassword(EncryptFldValue("newpw", "t"));
    const TJSONValue doc = ConfigJson();
    EXPECT_EQ(Keys(doc).back(), "adminpwd");
    config.readReleasePasswordandGitUrl();
    EXPECT_EQ(Ctx().AdminPassword, "newpw");
    EXPECT_EQ(Ctx().GitUrl, DefaultGitPatchUrl());
    EXPECT_NE(Ctx().DownloadFolder.find("ZantroReleases"), std::string::npos);
}

TEST_F(ConfigFile, ReadFileIsEmptyWordWhenMissing) {
    TConfig config;
    EXPECT_EQ(config.readconfigfile(), "empty");
}

TEST_F(ConfigFile, ReadConfigOfAMissingConnectionReportsAndWaitsForEnter) {
    TConfig config;
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    Input("\n");
    Ctx().ProjectName = "kept";
    config.ReadConfig("nothere", ParseJSON(config.readconfigfile()));
    EXPECT_EQ(Ctx().ProjectName, "kept");
    EXPECT_EQ(Output().rfind("Error: ", 0), 0u) << Output();
}

TEST_F(ConfigFile, RestartWithAnActiveConnectionReportsIt) {
    TConfig config;
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    SetGlobals();
    Ctx().DatabaseConnected = true;
    config.UpdateConfig("crm");
    TJSONValue doc = ConfigJson();
    doc["activeapp"] = "crm";
    WriteWhole(File("appsetting.config"), JSONToString(doc) + "\r\n");
    ResetInstallContext();
    Ctx().WorkingFolder = Dir().string() + "/";
    Input("");
    config.readactiveconnection();
    EXPECT_EQ(Output(), "Current active connection :crm\nInitiating Application...\nApplication Ready..!\n");
    EXPECT_EQ(Ctx().ActiveApp, "crm");
    EXPECT_EQ(Ctx().RunScriptPath, "D:\\\\Apps\\\\crm\\\\scripts");
}

}  // namespace

namespace {

TEST_F(ConfigFile, RunLogNeverReceivesThePasswordOrToken) {
    InstallerLogFile = File("run.log");
    OpenInstallerLog();
    DebugMode = true;
    TConfig config;
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    SetGlobals();
    Ctx().DatabaseConnected = true;
    config.UpdateConfig("crm");
    config.readReleasePasswordandGitUrl();
    Ctx().ActiveApp = "crm";
    config.ReadConfig("crm", ParseJSON(config.readconfigfile()));
    FlushInstallerLog();
    DebugMode = false;
    const std::string log = ReadWhole(File("run.log"));
    InstallerLogFile.clear();
    const TJSONValue doc = ConfigJson();
    EXPECT_NE(log.find("Encrypted password : \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("UpdateConfig function ends.."), std::string::npos);
    for (const std::string& secret :
         {doc["adminpwd"].get<std::string>(), InitialAdminPassword(),
          doc["appsettings"]["crm"]["Access_Token"].get<std::string>(), std::string("tok-123")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace

namespace {

TEST_F(ConfigFile, WrittenInTheAnsiCodePageAndReadBack) {
    TConfig config;
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    SetGlobals();
    Ctx().RunWebCodePath =
        "D:\\\\Donn\xc3\xa9"
        "es\\\\web";
    Ctx().DatabaseConnected = true;
    config.UpdateConfig("crm");
    const std::string bytes = ConfigText();
    EXPECT_NE(bytes.find("D:\\\\Donn\xe9"
                         "es\\\\web"),
              std::string::npos);
    Ctx().RunWebCodePath.clear();
    config.ReadConfig("crm", ParseJSON(config.readconfigfile()));
    EXPECT_EQ(Ctx().RunWebCodePath,
              "D:\\\\Donn\xc3\xa9"
              "es\\\\web");
}

}  // namespace

namespace {

TEST_F(ConfigFile, AFileThatCannotBeCreatedIsReportedAndTheErrorTravels) {
    TConfig config;
    Input("\n");
    EXPECT_THROW(config.createconfigfile("{}", File("missing/folder/appsetting.config")), Exception);
    EXPECT_NE(Output().find("missing/folder/appsetting.config"), std::string::npos) << Output();
}

TEST_F(ConfigFile, MissingFileIsCreatedAndTheConnectionDefinedOnFirstUse) {
    std::filesystem::create_directories(Dir() / "scripts");
    WriteWhole(File("scripts/qoapps.xml"), "<connections><crm><db>postgre</db></crm></connections>");
    Input("crm\ntok\nD:\\web\n\n" + File("scripts") + "\n\nt\na\ns\nv\n32bit\n11.4\nR1\n\n");
    Ctx().TestApplicationConnection = [] { Ctx().DatabaseConnected = true; };
    TConfig config;
    EXPECT_TRUE(config.IsConfigFound());
    EXPECT_EQ(Ctx().ActiveApp, "crm");
    EXPECT_EQ(Ctx().CurrentVersion, "Version 11.4");
    EXPECT_EQ(Ctx().AdminPassword, InitialAdminPassword());
    EXPECT_EQ(ConfigJson()["activeapp"], "crm");
    EXPECT_TRUE(config.IsConfigFound());  // present now: nothing asked
}

}  // namespace
