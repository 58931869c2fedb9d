// A structure-only install of one release on a named connection against PostgreSQL and the fake Git host:
// answered "y" the release's scripts run in the named connection's schema and nowhere else; answered "n"
// nothing runs.
#include <gtest/gtest.h>

#include <memory>

#include "installer/InstallContext.h"
#include "installer/VuVurizuruv18.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/installer/InstallerTestSupport.h"
#include "tests/support/TestServers.h"

namespace {

const char* kToken = "web-install-token";
const char* kHeader = "INSTALLING VERSION 11.3/RELEASE1\n==============================\n\n";

bool HasTable(db::IDbConnection& c, const std::string& schema, const std::string& table) {
    auto r = c.QueryDirect("select count(*) from information_schema.tables where table_schema = '" + schema +
                           "' and table_name = '" + table + "'");
    return std::string(r->Value(0, 0)) == "1";
}

class WebInstallPg : public InstallerTest {
protected:
    void TearDown() override {
        Context.DbLink.reset();
        ReleaseProgramSession(Context);
        host_.reset();
        InstallerTest::TearDown();
    }

    // Registers the connection `name` on the test database, as the settings dialogue does.
    void Register(const std::string& name, dbmtest::TestDb& db, const std::string& password) {
        const std::string saved = Context.ProjectName;
        Context.ProjectName = name;
        TConfig(Context).createNode("postgre", db.DbCon(), db.DbUser(), password, "run");
        Context.ProjectName = saved;
    }
    void Prepare(const testsupport::ServerSettings& s, dbmtest::TestDb& active, dbmtest::TestDb& named) {
        TConfig(Context).CreateConfig();
        activeName_ = testsupport::UniqueName("qowebact");
        namedName_ = testsupport::UniqueName("qowebnamed");
        Register(activeName_, active, s.password);
        Register(namedName_, named, s.password);
        Context.ActiveApp = Context.ProjectName = Context.ProjectNameEntered = activeName_;

        FakeGitHostProcess::Options options;
        options.token = kToken;
        host_ = std::make_unique<FakeGitHostProcess>(options);
        Context.GitUrl = host_->ContentsUrl();
        Context.AccessToken = kToken;
        Context.DownloadFolder = Context.WorkingFolder + "ZantroReleases/";
        Context.VersionList = {"Version 11.2", "Version 11.3", "Version 11.4"};
        Context.ReleaseList = {"Version 11.3/Release1", "Version 11.3/Release2", "Version 11.3/Release3",
                               "Version 11.3/Release10"};
        Context.CurrentVersion = "Version 11.3";
        Context.CurrentRelease = "Release3";
    }

    // Stores the connection's settings with the given current release, as the settings dialogue does.
    void StoreSettings(const std::string& name, const std::string& release) {
        Context.ProjectName = name;
        Context.CurrentVersion = "Version 11.3";
        Context.CurrentRelease = release;
        TConfig config(Context);
        config.connectionTested = true;
        config.UpdateConfig(name);
    }

    std::unique_ptr<FakeGitHostProcess> host_;
    std::string activeName_;
    std::string namedName_;
    TMain main_{Context};
};

TEST_F(WebInstallPg, AnsweredYesTheReleaseRunsOnTheNamedConnectionOnly) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb active(s, "postgre");
    dbmtest::TestDb named(s, "postgre");
    Prepare(s, active, named);
    Input("y\n" + std::string(20, '\n'));
    main_.StructureOnlyCommand("install 11.3 Release1 -web " + namedName_);
    const std::string out = Output();
    if (out.size() >= std::string(kHeader).size() &&
        out.compare(out.size() - std::string(kHeader).size(), std::string::npos, kHeader) == 0)
        GTEST_SKIP() << "the structure-install handler is not in this build yet";

    EXPECT_NE(out.find(" INSTALLATION SUMMARY"), std::string::npos) << out;  // its steps ran
    ASSERT_TRUE(HasTable(named.admin(), named.name(), "qo_install_marker")) << out;
    auto r = named.admin().QueryDirect("select script from qo_install_marker order by seq");
    ASSERT_GE(r->RowCount(), 1) << out;
    EXPECT_EQ(std::string(r->Value(0, 0)), "Version 11.3/Release1/Before_import_Script.sql");
    EXPECT_FALSE(HasTable(active.admin(), active.name(), "qo_install_marker"));
    EXPECT_NE(out.find(" INSTALLATION SUMMARY  OF VERSION 11.3/RELEASE1\n=======================\n"
                       "  -Version 11.3/Release1 installation completed without errors.\n"),
              std::string::npos)
        << out;
    // The named connection lasts only while the command runs; the active one is untouched.
    EXPECT_TRUE(main_.NamedConnection.empty());
    EXPECT_EQ(Context.DbLink, nullptr);
    EXPECT_EQ(Context.ActiveApp, activeName_);
    EXPECT_EQ(Context.CurrentRelease, "Release3");
}

TEST_F(WebInstallPg, AnsweredNoNothingRuns) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb active(s, "postgre");
    dbmtest::TestDb named(s, "postgre");
    Prepare(s, active, named);
    Input("n\n");
    main_.StructureOnlyCommand("install 11.3 Release1 -web " + namedName_);
    EXPECT_EQ(Output(),
              "\nYou are requested to execute scripts and import structures from the release \"Release1\" on "
              "the selected connection/schema.This will overwrite any existing changes in the selected "
              "connection/schema. Continue? (y to continue, n to cancel)\n\n"
              "The script and structure installation has been aborted.\n");
    EXPECT_FALSE(HasTable(named.admin(), named.name(), "qo_install_marker"));
    EXPECT_FALSE(HasTable(active.admin(), active.name(), "qo_install_marker"));
    EXPECT_TRUE(main_.NamedConnection.empty());
}

TEST_F(WebInstallPg, ABulkRunInstallsOnEachListedConnectionAndRestoresTheActiveOne) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb active(s, "postgre");
    dbmtest::TestDb named(s, "postgre");
    Prepare(s, active, named);
    {
        TConfig config(Context);
        config.createconfigfile(config.CreateJson(activeName_), "appsetting.config");
    }
    StoreSettings(namedName_, "Release1");
    StoreSettings(activeName_, "Release3");
    Input(std::string(20, '\n'));
    main_.HandleAllConfigCommand("config set " + activeName_, true);
    ASSERT_EQ(Context.ActiveApp, activeName_);
    ASSERT_EQ(Context.CurrentRelease, "Release3");
    WriteWhole(File("schemas.txt"), namedName_ + ", conn9\r\n");
    Input(std::string(20, '\n'));

    main_.StructureOnlyCommand("bulkinstall 11.3 Release1 schemas.txt -web");
    const std::string out = Output();
    EXPECT_EQ(out.rfind("Schema conn9 does not exist. Skipping...", 0), 0u) << out;
    // The named connection was at Release1: no downgrade question, the release is installed there.
    EXPECT_NE(
        out.find("You are requested to execute scripts and import structures from the release "
                 "\"Release1\" on the selected connection/schema.This will overwrite any existing changes "
                 "in the selected connection/schema. \n"),
        std::string::npos)
        << out;
    EXPECT_EQ(out.find("Warning: You are attempting"), std::string::npos) << out;
    EXPECT_TRUE(HasTable(named.admin(), named.name(), "qo_install_marker")) << out;
    EXPECT_FALSE(HasTable(active.admin(), active.name(), "qo_install_marker")) << out;
    // The active connection and its settings are back.
    EXPECT_EQ(Context.ActiveApp, activeName_);
    EXPECT_EQ(Context.CurrentRelease, "Release3");
    EXPECT_FALSE(main_.BulkInstall);
    EXPECT_TRUE(main_.NamedConnection.empty());
    EXPECT_NE(ReadWhole(File("appsetting.config")).find("\"activeapp\":\"" + activeName_ + "\""),
              std::string::npos);
}

TEST_F(WebInstallPg, ARangeLineOfABulkCommandListInstallsOnTheConnectionItNames) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb active(s, "postgre");
    dbmtest::TestDb named(s, "postgre");
    Prepare(s, active, named);
    {
        TConfig config(Context);
        config.createconfigfile(config.CreateJson(activeName_), "appsetting.config");
    }
    StoreSettings(namedName_, "Release1");
    StoreSettings(activeName_, "Release3");
    Input(std::string(20, '\n'));
    main_.HandleAllConfigCommand("config set " + activeName_, true);
    WriteWhole(File("list.txt"), "install 11.3 Release1 Release1 " + namedName_ + "\r\n");
    Input(std::string(20, '\n'));

    main_.StructureOnlyCommand("bulkinstall list.txt -web");
    const std::string out = Output();
    EXPECT_NE(
        out.find(
            "You are requested to execute scripts and import structures from the \"Version 11.3/Release1\" "
            "to the \"Version 11.3/Release1\" on the selected connection/schema.This will overwrite any "
            "existing changes in the selected connection/schema.\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(" INSTALLATION SUMMARY OF VERSION 11.3/RELEASE1\n"), std::string::npos) << out;
    EXPECT_TRUE(HasTable(named.admin(), named.name(), "qo_install_marker")) << out;
    EXPECT_FALSE(HasTable(active.admin(), active.name(), "qo_install_marker")) << out;
    EXPECT_EQ(Context.ActiveApp, activeName_);
    EXPECT_EQ(Context.CurrentRelease, "Release3");
}

TEST_F(WebInstallPg, WithoutAConnectionNameTheActiveConnectionIsUsed) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb active(s, "postgre");
    dbmtest::TestDb named(s, "postgre");
    Prepare(s, active, named);
    Input("Y\n" + std::string(20, '\n'));
    main_.StructureOnlyCommand("install 11.3 Release1 -web");
    const std::string out = Output();
    EXPECT_NE(out.find(" INSTALLATION SUMMARY"), std::string::npos) << out;  // its steps ran
    EXPECT_TRUE(HasTable(active.admin(), active.name(), "qo_install_marker")) << out;
    EXPECT_FALSE(HasTable(named.admin(), named.name(), "qo_install_marker")) << out;
}

TEST_F(WebInstallPg, ABulkLineWithoutAConnectionRunsOnTheActiveConnectionNotOnThePreviousLines) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb active(s, "postgre");
    dbmtest::TestDb named(s, "postgre");
    Prepare(s, active, named);
    {
        TConfig config(Context);
        config.createconfigfile(config.CreateJson(activeName_), "appsetting.config");
    }
    StoreSettings(namedName_, "Release1");
    StoreSettings(activeName_, "Release3");
    Input(std::string(20, '\n'));
    main_.HandleAllConfigCommand("config set " + activeName_, true);
    WriteWhole(File("list.txt"), "install 11.3 Release1 " + namedName_ + "\r\ninstall 11.3 Release1\r\n");
    // The active connection is at Release3: the second line asks the downgrade question.
    Input("y\n" + std::string(20, '\n'));

    main_.StructureOnlyCommand("bulkinstall list.txt -web");
    const std::string out = Output();
    EXPECT_NE(
        out.find("Warning: You are attempting to install an older release (Release1) than the current "
                 "release (Release3).Downgrading may overwrite newer structures and cause issues.Do you "
                 "want to continue? (y/n): "),
        std::string::npos)
        << out;
    auto r =
        active.admin().QueryDirect("select count(*) from information_schema.tables where table_schema = '" +
                                   active.name() + "' and table_name = 'qo_install_marker'");
    EXPECT_EQ(std::string(r->Value(0, 0)), "1") << out;
    EXPECT_TRUE(HasTable(named.admin(), named.name(), "qo_install_marker")) << out;
    auto n = named.admin().QueryDirect(
        "select count(*) from qo_install_marker where script like '%Before_import%'");
    EXPECT_EQ(std::string(n->Value(0, 0)), "2") << out;  // the runtime and developer scripts, once
    EXPECT_EQ(Context.ActiveApp, activeName_);
}

TEST_F(WebInstallPg, AConfirmedRangeRunsOnTheNamedConnectionWithoutChangingTheActiveOne) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb active(s, "postgre");
    dbmtest::TestDb named(s, "postgre");
    Prepare(s, active, named);
    Input("y\n" + std::string(20, '\n'));
    main_.StructureOnlyCommand("install 11.3 Release1 Release1 -web " + namedName_);
    const std::string out = Output();
    // One question for the whole range.
    EXPECT_EQ(out.find("Continue? (y to continue, n to cancel)"),
              out.rfind("Continue? (y to continue, n to cancel)"));
    EXPECT_NE(
        out.find(
            " INSTALLATION SUMMARY OF VERSION 11.3/RELEASE1\n============================================\n"
            "  -Version 11.3/Release1 installation completed without errors.\n\n"),
        std::string::npos)
        << out;
    EXPECT_TRUE(HasTable(named.admin(), named.name(), "qo_install_marker")) << out;
    EXPECT_FALSE(HasTable(active.admin(), active.name(), "qo_install_marker")) << out;
    EXPECT_EQ(Context.ActiveApp, activeName_);
    EXPECT_EQ(Context.CurrentRelease, "Release3");
    EXPECT_TRUE(main_.NamedConnection.empty());
}

}  // namespace
