#include <sys/stat.h>

#include <optional>

#include "InstallerTestSupport.h"
#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/uAES.h"
#include "foundation/uQoLog.h"
#include "installer/uConfig.h"
#include "platform/Json.h"
#include "tests/support/ScopedSetting.h"

using namespace platform;

namespace {

class ConfigFile : public InstallerTest {
protected:
    void SetGlobals() {
        Context.ProjectName = "crm";
        Context.AccessToken = "tok-123";
        Context.RunWebCodePath = "D:\\\\Apps\\\\crm\\\\web";
        Context.DevWebCodePath = "";
        Context.RunScriptPath = "D:\\\\Apps\\\\crm\\\\scripts";
        Context.DevScriptPath = "";
        Context.TolviConnectPath = "\\\\\\\\server\\\\share\\\\tolvi";  // a UNC path: \\server\share\tolvi
        Context.VykApiPath = "D:\\\\vyk\\\\api";
        Context.VykScriptPath = "D:\\\\vyk\\\\script";
        Context.VykServicePath = "D:\\\\vyk\\\\service";
        Context.AppArchitecture = "64bit";
        Context.CurrentVersion = "Version 11.4";
        Context.CurrentRelease = "R7";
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
    WriteWhole(WorkingFile(Context, "appsetting.config"), "{\"activeapp\":\"app1\",\"adminpwd\":\"x");
    TConfig config(Context);
    try {
        config.readReleasePasswordandGitUrl();
        FAIL() << "no error";
    } catch (const ESettingsFileError& e) {
        const std::string text = e.what();
        EXPECT_EQ(
            text.rfind("The settings file " + WorkingFile(Context, "appsetting.config") + " cannot be read: ",
                       0),
            0u)
            << text;
        EXPECT_NE(text.find("line 1, column "), std::string::npos) << text;
    }
    WriteWhole(WorkingFile(Context, "appsetting.config"), "{\"activeapp\":\"app1\"}");
    EXPECT_THROW(config.readReleasePasswordandGitUrl(), ESettingsFileError);
}

TEST_F(ConfigFile, CreateJsonWritesTheDefaultDocumentInItsMemberOrder) {
    TConfig config(Context);
    const TJSONValue doc = ParseJSON(config.CreateJson("crm"));
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"activeapp", "adminpwd", "gitpatchurl", "appsettings",
                                                   "fieldcipherkeycheck"}));
    EXPECT_EQ(doc["activeapp"], "");
    // The check value of the key the secrets are enciphered with, beside them.
    EXPECT_TRUE(FieldCipherKeyFits(doc["fieldcipherkeycheck"].get<std::string>(), FieldCipherKey()));
    EXPECT_EQ(DecryptFldValue(doc["adminpwd"].get<std::string>(), "t"), InitialAdminPassword());
    EXPECT_NE(doc["adminpwd"].get<std::string>(), InitialAdminPassword());
    EXPECT_EQ(Keys(doc["appsettings"]["crm"]),
              (std::vector<std::string>{"projectname", "Access_Token", "runwebcodepath", "devwebcodepath",
                                        "runscriptpath", "devscriptpath", "tolviconnectpath", "vykapipath",
                                        "vykscriptpath", "vykservicepath", "apparchitecture",
                                        "currentpatchname", "currentversionname"}));
}

TEST_F(ConfigFile, WrittenAsOneLineWithCrLfReadableByItsOwnerOnly) {
    TConfig config(Context);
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
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("other"), "appsetting.config");
    SetGlobals();
    config.connectionTested = true;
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
        ResetInstallContext(Context);
        Context.WorkingFolder = Dir().string() + "/";
        config.ReadConfig("crm", ParseJSON(config.readconfigfile()));
        EXPECT_EQ(Context.RunWebCodePath, "D:\\\\Apps\\\\crm\\\\web");
        EXPECT_EQ(Context.TolviConnectPath, "\\\\\\\\server\\\\share\\\\tolvi");
        EXPECT_EQ(Context.VykServicePath, "D:\\\\vyk\\\\service");
        EXPECT_EQ(Context.AccessToken, "tok-123");
        EXPECT_EQ(Context.ProjectName, "crm");
        EXPECT_EQ(Context.CurrentVersion, "Version 11.4");
        EXPECT_EQ(Context.CurrentRelease, "R7");
        config.connectionTested = true;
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
        TConfig config(Context);
        config.ReadConfig("crm", ParseJSON(config.readconfigfile()));
        EXPECT_EQ(Context.RunWebCodePath, "C:\\\\Apps\\\\web") << folder;
        EXPECT_EQ(Context.ProjectNameEntered, "crm,extra");
        EXPECT_EQ(Context.ProjectName, "crm");
    }
}

TEST_F(ConfigFile, UpdateMatchesExactlyAndMovesTheChangedMemberToTheEnd) {
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("App1"), "appsetting.config");
    SetGlobals();
    config.connectionTested = true;
    config.UpdateConfig("Second");
    Context.CurrentRelease = "R8";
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
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    const std::string before = ConfigText();
    SetGlobals();
    config.connectionTested = false;
    EXPECT_EXIT(config.UpdateConfig("crm"), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ConfigText(), before);
}

TEST_F(ConfigFile, RecordsTheInstalledVersionAndReleaseOfTheActiveConnection) {
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    Context.ActiveApp = "CRM";  // matched ignoring case
    config.updatecurrentpatch("Version 11.4", "R9");
    const TJSONValue doc = ConfigJson();
    const auto keys = Keys(doc["appsettings"]["crm"]);
    EXPECT_EQ(keys[keys.size() - 2], "currentversionname");
    EXPECT_EQ(keys.back(), "currentpatchname");
    EXPECT_EQ(doc["appsettings"]["crm"]["currentversionname"], "Version 11.4");
    EXPECT_EQ(doc["appsettings"]["crm"]["currentpatchname"], "R9");
}

TEST_F(ConfigFile, AdminPasswordChangeMovesItLastAndReadsBack) {
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    config.changeadminpassword(EncryptFldValue("newpw", "t"));
    const TJSONValue doc = ConfigJson();
    EXPECT_EQ(Keys(doc).back(), "adminpwd");
    config.readReleasePasswordandGitUrl();
    EXPECT_EQ(Context.AdminPassword, "newpw");
    EXPECT_EQ(Context.GitUrl, DefaultGitPatchUrl());
    EXPECT_NE(Context.DownloadFolder.find("ZantroReleases"), std::string::npos);
}

TEST_F(ConfigFile, ReadFileIsEmptyWordWhenMissing) {
    TConfig config(Context);
    EXPECT_EQ(config.readconfigfile(), "empty");
}

TEST_F(ConfigFile, ReadConfigOfAMissingConnectionReportsAndWaitsForEnter) {
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    Input("\n");
    Context.ProjectName = "kept";
    config.ReadConfig("nothere", ParseJSON(config.readconfigfile()));
    EXPECT_EQ(Context.ProjectName, "kept");
    EXPECT_EQ(Output().rfind("Error: ", 0), 0u) << Output();
}

TEST_F(ConfigFile, RestartWithAnActiveConnectionReportsIt) {
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    SetGlobals();
    config.connectionTested = true;
    config.UpdateConfig("crm");
    TJSONValue doc = ConfigJson();
    doc["activeapp"] = "crm";
    WriteWhole(File("appsetting.config"), JSONToString(doc) + "\r\n");
    ResetInstallContext(Context);
    Context.WorkingFolder = Dir().string() + "/";
    Input("");
    config.readactiveconnection();
    EXPECT_EQ(Output(), "Current active connection :crm\nInitiating Application...\nApplication Ready..!\n");
    EXPECT_EQ(Context.ActiveApp, "crm");
    EXPECT_EQ(Context.RunScriptPath, "D:\\\\Apps\\\\crm\\\\scripts");
}

}  // namespace

namespace {

TEST_F(ConfigFile, RunLogNeverReceivesThePasswordOrToken) {
    InstallerLogFile = File("run.log");
    OpenInstallerLog();
    DebugMode = true;
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    SetGlobals();
    config.connectionTested = true;
    config.UpdateConfig("crm");
    config.readReleasePasswordandGitUrl();
    Context.ActiveApp = "crm";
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
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    SetGlobals();
    Context.RunWebCodePath =
        "D:\\\\Donn\xc3\xa9"
        "es\\\\web";
    config.connectionTested = true;
    config.UpdateConfig("crm");
    const std::string bytes = ConfigText();
    EXPECT_NE(bytes.find("D:\\\\Donn\xe9"
                         "es\\\\web"),
              std::string::npos);
    Context.RunWebCodePath.clear();
    config.ReadConfig("crm", ParseJSON(config.readconfigfile()));
    EXPECT_EQ(Context.RunWebCodePath,
              "D:\\\\Donn\xc3\xa9"
              "es\\\\web");
}

}  // namespace

namespace {

TEST_F(ConfigFile, AFileThatCannotBeCreatedIsReportedAndTheErrorTravels) {
    TConfig config(Context);
    Input("\n");
    EXPECT_THROW(config.createconfigfile("{}", File("missing/folder/appsetting.config")), Exception);
    EXPECT_NE(Output().find("missing/folder/appsetting.config"), std::string::npos) << Output();
}

TEST_F(ConfigFile, MissingFileIsCreatedAndTheConnectionDefinedOnFirstUse) {
    std::filesystem::create_directories(Dir() / "scripts");
    WriteWhole(File("scripts/qoapps.xml"), "<connections><crm><db>postgre</db></crm></connections>");
    Input("crm\ntok\nD:\\web\n\n" + File("scripts") + "\n\nt\na\ns\nv\n32bit\n11.4\nR1\n\n");
    Context.TestApplicationConnection = [] { return true; };
    TConfig config(Context);
    EXPECT_TRUE(config.IsConfigFound());
    EXPECT_EQ(Context.ActiveApp, "crm");
    EXPECT_EQ(Context.CurrentVersion, "Version 11.4");
    EXPECT_EQ(Context.AdminPassword, InitialAdminPassword());
    EXPECT_EQ(ConfigJson()["activeapp"], "crm");
    EXPECT_TRUE(config.IsConfigFound());  // present now: nothing asked
}

}  // namespace

namespace {

// The settings' check value tells their key from every other, also for secrets of 16 bytes, which have no
// padding that would tell (about one key in ten reads such a secret as some text); `config rekey` moves the
// secrets to the program's key once it is given the key they were made with, and changes nothing for a key
// that does not read them.
TEST_F(ConfigFile, TheSettingsKeyIsCheckedForEveryLengthAndRekeyMovesThem) {
    const std::string made = "the settings key", secret = "sixteen bytes!!!";
    ASSERT_EQ(secret.size(), 16u);
    testsupport::ScopedSetting password("QO_INSTALLER_ADMIN_PASSWORD", secret);
    std::optional<testsupport::ScopedSetting> key;
    key.emplace("QO_FIELD_CIPHER_KEY", made);
    TConfig config(Context);
    config.createconfigfile(config.CreateJson("crm"), "appsetting.config");
    SetGlobals();
    Context.AccessToken = secret;
    config.connectionTested = true;
    config.UpdateConfig("crm");
    const TJSONValue doc = ConfigJson();
    // A key under which both secrets read as text all the same.
    std::string other;
    for (int n = 0; n < 100000 && other.empty(); ++n) {
        const std::string candidate = "another key " + std::to_string(n);
        if (ReadingOfFldValue(doc["adminpwd"].get<std::string>(), candidate) ==
                TFieldValueReading::Readable &&
            ReadingOfFldValue(doc["appsettings"]["crm"]["Access_Token"].get<std::string>(), candidate) ==
                TFieldValueReading::Readable)
            other = candidate;
    }
    ASSERT_FALSE(other.empty());
    key.emplace("QO_FIELD_CIPHER_KEY", other);
    try {
        config.readReleasePasswordandGitUrl();
        ADD_FAILURE() << "the settings were read with another key";
    } catch (const ESettingsKeyRefused& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "The settings in " + File("appsetting.config") +
                " cannot be read with this QO_FIELD_CIPHER_KEY: run the console with the key the settings "
                "were made with, or encipher them with this key with: qoinstall config rekey (it asks for "
                "the key they were made with)");
    }

    // A key given that does not read them either: nothing changes.
    const std::string before = ConfigText();
    Input("yet another key\n");
    EXPECT_THROW(config.RekeySettings(), ESettingsFileError);
    EXPECT_EQ(ConfigText(), before);
    // The key they were made with: each secret enciphered with the program's key, the check value its.
    Input(made + "\n");
    config.RekeySettings();
    const TJSONValue moved = ConfigJson();
    EXPECT_TRUE(FieldCipherKeyFits(moved["fieldcipherkeycheck"].get<std::string>(), other));
    EXPECT_EQ(DecryptFldValue(moved["adminpwd"].get<std::string>(), "t", other), secret);
    EXPECT_EQ(DecryptFldValue(moved["appsettings"]["crm"]["Access_Token"].get<std::string>(), "t", other),
              secret);
    config.readReleasePasswordandGitUrl();
    EXPECT_EQ(Context.AdminPassword, secret);
    key.emplace("QO_FIELD_CIPHER_KEY", made);
    EXPECT_THROW(config.readReleasePasswordandGitUrl(), ESettingsKeyRefused);
}

}  // namespace
