// The console and the deployment's field cipher key, on PostgreSQL and on MariaDB: settings made with one key
// and read with another (or without the setting) are refused as such, exit 1, before any request reaches the
// Git host, and `config rekey` enciphers them with the program's key; settings that read, on a deployment
// whose recorded key is another, stop the install before anything is fetched; the console says at its start
// when the delivered key is in use.
#include <cstdlib>
#include <filesystem>

#include "foundation/uAES.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const char* const kDelivered =
    "The field cipher uses the delivered key: set QO_FIELD_CIPHER_KEY, the same for every program of the "
    "deployment, before anything is enciphered";

class CipherKeyE2e : public E2eTest, public ::testing::WithParamInterface<ServerKind> {
protected:
    // The Git host's requests so far.
    std::string GitRequests() const {
        return fs::exists(dir_ / "git.log") ? ReadWhole((dir_ / "git.log").string()) : std::string();
    }
    // The settings file written anew with its secrets enciphered under `key` (empty: the delivered key).
    void RewriteSettings(const std::string& key) {
        if (key.empty())
            unsetenv("QO_FIELD_CIPHER_KEY");
        else
            setenv("QO_FIELD_CIPHER_KEY", key.c_str(), 1);
        testsupport::WriteWorkingFolder(layout_);
        unsetenv("QO_FIELD_CIPHER_KEY");
    }
    // The deployment at the program's version, its key's check value recorded by the schema update run with
    // `key`.
    void RecordTheDeploymentsKey(const std::string& key) {
        std::string props = SchemaRows(1, "select props from {}qoprops where name = 'app'").at(0);
        props.insert(props.find('>'), " appverno=\"" + TUpdateMgrVerDetails::LastVersion() + "\"");
        Db(1).StoreAppProps(props, 1);
        testsupport::ProgramOptions update;
        update.program = testsupport::BuildDir() + "/servicehost/qo_service";
        update.arguments = {"update-schema", "--folder", Work(), "--connection", "app1"};
        update.env = {{"QO_FIELD_CIPHER_KEY", key}};
        const testsupport::ProgramRun recorded = testsupport::RunProgram(update, "");
        ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    }
};

TEST_P(CipherKeyE2e, SettingsOfAnotherKeyAreRefusedBeforeAnyRequest) {
    QO_REQUIRE_SERVER(server, GetParam().server);
    MakeWorld(server, GetParam().kind);
    const std::string settings = Work() + "/appsetting.config";
    const struct {
        const char* settingsKey;  // "": the delivered key
        const char* consoleKey;   // nullptr: not set
        const char* said;
    } cases[] = {
        {"", "another key text",
         "The settings in %s cannot be read with this QO_FIELD_CIPHER_KEY: run the console with the key the "
         "settings were made with, or encipher them with this key with: qoinstall config rekey"},
        {"the settings' own key", nullptr,
         "The settings in %s cannot be read with this QO_FIELD_CIPHER_KEY (it is not set: the delivered key "
         "is in use): run the console with the key the settings were made with"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settingsKey);
        RewriteSettings(c.settingsKey);
        std::vector<std::pair<std::string, std::string>> env;
        if (c.consoleKey) env.emplace_back("QO_FIELD_CIPHER_KEY", c.consoleKey);
        const auto run = Run("", {"list", "versions"}, env);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(platform::StringReplace(c.said, "%s", settings, platform::rfReplaceAll)),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find(kDelivered) != std::string::npos, c.consoleKey == nullptr) << run.output;
        EXPECT_EQ(GitRequests(), "");
    }
    // A settings file made before there was a check value beside its secrets: each is tested. The admin
    // password read, the access token not: the token is named.
    RewriteSettings("the settings' own key");
    platform::TJSONValue doc = Settings();
    platform::RemovePair(doc, "fieldcipherkeycheck");
    setenv("QO_FIELD_CIPHER_KEY", "another key text", 1);
    doc["adminpwd"] = EncryptFldValue("e2e-admin", "t");
    unsetenv("QO_FIELD_CIPHER_KEY");
    WriteWhole(settings, platform::JSONToString(doc));
    const auto run = Run("", {"list", "versions"}, {{"QO_FIELD_CIPHER_KEY", "another key text"}});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("The access token of connection app1 in " + settings +
                              " cannot be read with this QO_FIELD_CIPHER_KEY"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(GitRequests(), "");
    // With the key the settings were made with, the listing goes to the Git host.
    RewriteSettings("the settings' own key");
    const auto listed = Run("", {"list", "versions"}, {{"QO_FIELD_CIPHER_KEY", "the settings' own key"}});
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(GitRequests(), "");
}

const char* const kInstallRefused =
    "Error: The field cipher key is not the one the enciphered values of app1 are enciphered with, and none "
    "of "
    "them is read or written with it: QO_FIELD_CIPHER_KEY is not set (the delivered key is in use); set it "
    "to "
    "the key of app1";

TEST_P(CipherKeyE2e, AnInstallWithAnotherKeyThanTheDeploymentsInstallsNothing) {
    QO_REQUIRE_SERVER(server, GetParam().server);
    MakeWorld(server, GetParam().kind);
    RecordTheDeploymentsKey("the deployment's key");

    // The settings read with the delivered key, which is not the deployment's: refused before anything of
    // the release is fetched.
    const auto run = Run("install 11.3 Release1\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(kInstallRefused), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The console's settings are enciphered with the key it runs with: once "
                              "QO_FIELD_CIPHER_KEY is the key of app1, encipher them with it with: qoinstall "
                              "config rekey"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Connection Error."), std::string::npos) << run.output;
    EXPECT_EQ(GitRequests(), "");
    EXPECT_EQ(Markers(1), std::vector<std::string>{});
    EXPECT_EQ(CurrentOf("app1"), "Version 11.2/Release7");
}

// The console started without the deployment's key, its settings made with the delivered one, and the key
// set only for the schema update: with the key the console refuses its settings and names the way out,
// `config rekey`, which enciphers them with the key once it is given the one they were made with (not one
// that does not read them); from then on the console works with the deployment's key and refuses to run
// without it.
TEST_P(CipherKeyE2e, SettingsMadeBeforeTheKeyWasSetAreEncipheredWithItByConfigRekey) {
    QO_REQUIRE_SERVER(server, GetParam().server);
    MakeWorld(server, GetParam().kind);
    const std::string settings = Work() + "/appsetting.config";
    const std::string key = "the deployment's key";
    RewriteSettings("");
    RecordTheDeploymentsKey(key);
    const std::vector<std::pair<std::string, std::string>> withKey = {{"QO_FIELD_CIPHER_KEY", key}};

    const auto refused = Run("", {"list", "versions"}, withKey);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(
        refused.output.find("The settings in " + settings +
                            " cannot be read with this QO_FIELD_CIPHER_KEY: run the console with the key "
                            "the settings were made with, or encipher them with this key with: qoinstall "
                            "config rekey (it asks for the key they were made with)"),
        std::string::npos)
        << refused.output;
    // A key given that does not read them either changes nothing.
    const std::string before = ReadWhole(settings);
    const auto wrong = Run("another key text\n", {"config", "rekey"}, withKey);
    EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
    EXPECT_NE(wrong.output.find("The settings in " + settings +
                                " cannot be read with the key given either: nothing was changed"),
              std::string::npos)
        << wrong.output;
    EXPECT_EQ(ReadWhole(settings), before);
    // The delivered key (an empty answer), which they were made with.
    const auto rekeyed = Run("\n", {"config", "rekey"}, withKey);
    EXPECT_EQ(rekeyed.exitCode, 0) << rekeyed.output;
    EXPECT_NE(rekeyed.output.find("The field cipher key the settings in " + settings +
                                  " were made with (empty: the delivered key): "),
              std::string::npos)
        << rekeyed.output;
    EXPECT_NE(rekeyed.output.find("The admin password and the access tokens in " + settings +
                                  " are enciphered with this QO_FIELD_CIPHER_KEY now"),
              std::string::npos)
        << rekeyed.output;
    EXPECT_EQ(GitRequests(), "");

    const auto listed = Run("", {"list", "versions"}, withKey);
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(GitRequests(), "");
    const auto keyless = Run("", {"list", "versions"});
    EXPECT_EQ(keyless.exitCode, 1) << keyless.output;
    EXPECT_NE(
        keyless.output.find("The settings in " + settings +
                            " cannot be read with this QO_FIELD_CIPHER_KEY (it is not set: the delivered "
                            "key is in use)"),
        std::string::npos)
        << keyless.output;
}

INSTANTIATE_TEST_SUITE_P(Servers, CipherKeyE2e,
                         ::testing::Values(ServerKind{"pg", "postgre"}, ServerKind{"mariadb", "mariadb"}),
                         KindName);

}  // namespace
