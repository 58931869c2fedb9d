#pragma once
// A whole plugin installation against a real server: the sample plugin downloaded from the fake Git host,
// its web files, structures, scripts and message-queue client files installed through the installation
// road, and the plugin recorded in "plugininfo.dat".
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "installer/DefinitionBuilders.h"
#include "installer/uGitManager.h"
#include "installer/uImportStructures.h"
#include "installer/uInstallation.h"
#include "tests/installer/DbConnectServerCases.h"
#include "tests/installer/FakeGitHostProcess.h"

namespace plugintest {

namespace fs = std::filesystem;

inline std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] =
            entry.is_regular_file() ? ReadWhole(entry.path().string()) : std::string("<dir>");
    return files;
}

inline std::string One(db::IDbConnection& c, const std::string& sql) {
    auto r = c.QueryDirect(sql);
    return r->RowCount() > 0 ? std::string(r->Value(0, 0)) : std::string("<none>");
}

// The installation of the sample plugin on one server (`key` "pg" or "mariadb", database kind `kind`): the
// fake Git host serves it, and the scratch database is registered as the application.
class PluginServerTest : public dbconnecttest::DbConnectServerTest {
protected:
    PluginServerTest(const char* key, const char* kind) : DbConnectServerTest(key, kind) {}

    void SetUp() override {
        DbConnectServerTest::SetUp();
        if (db_) Prepare();
    }
    void TearDown() override {
        if (services_) StructureImportServices() = *services_;
        host_.reset();
        dbconnecttest::DbConnectServerTest::TearDown();
    }

public:
    void Prepare() {
        // The builders the program sets at start-up.
        services_ = StructureImportServices();
        InstallDefinitionBuilders();
        host_ = std::make_unique<FakeGitHostProcess>(FakeGitHostProcess::Options{});
        Context.GitUrl = host_->ContentsUrl();
        Context.DownloadFolder = Context.WorkingFolder + "ZantroReleases/";
        Context.RunWebCodePath = Context.WorkingFolder + "web\\\\run\\\\";
        Context.VykServicePath = Context.WorkingFolder + "vyk\\\\services\\\\";
        TConfig(Context).CreateConfig();
        Context.ProjectName = testsupport::UniqueName("qopl");
        Register(*db_, kind_, server_.password);
        Input(std::string(50, '\n'));
    }

    // The road of the install command: download, web files, connection, database steps.
    void InstallSamplePlugin() {
        TGitManager git(Context);
        ASSERT_TRUE(git.pullfromgit(TInstallKind::Plugin, "SamplePlugin")) << Output();
        const int failed = TInstallation(Context, "SamplePlugin").InstallPlugin();
        ASSERT_TRUE(Link().DatabaseConnection()) << Output();
        EXPECT_EQ(Link().installOperation("SamplePlugin", failed) + failed, 0) << Output();
    }

    // ---- the cases
    void InstallsEveryPartAndRecordsThePlugin();

private:
    std::unique_ptr<FakeGitHostProcess> host_;
    std::optional<TStructureImportServices> services_;
};

inline void PluginServerTest::InstallsEveryPartAndRecordsThePlugin() {
    InstallSamplePlugin();
    const std::string out = Output();
    const fs::path work(Context.WorkingFolder);
    const fs::path fixture = fs::path(GitFixtureRoot()) / "SamplePlugin";

    // Web files: the whole plugin folder below QoPlugins, byte for byte.
    EXPECT_EQ(TreeOf(work / "web/run/QoPlugins/SamplePlugin"), TreeOf(fixture)) << out;

    // Scripts: the two files of "Scripts" ran in the application's schema; the archive folder did not.
    auto marker = db_->admin().QueryDirect("select script from qo_install_marker order by seq");
    ASSERT_EQ(marker->RowCount(), 2) << out;
    EXPECT_EQ(marker->Value(0, 0), "SamplePlugin/Scripts/01_plugin_tables.sql");
    EXPECT_EQ(marker->Value(1, 0), "SamplePlugin/Scripts/02_plugin_seed.sql");

    // Structures: routed; the forms and the iview become definitions, and the data-set file fills the
    // table that the status form (imported before it) made.
    EXPECT_NE(out.find("   - ordr.trn Structure imported Successfully...!"), std::string::npos) << out;
    EXPECT_NE(out.find("   - ordst.trn Structure imported Successfully...!"), std::string::npos) << out;
    EXPECT_EQ(One(db_->admin(), "select count(*) from tstructs where name in ('ordr', 'ordst')"), "2");
    EXPECT_NE(out.find("   - orderlist.ivw Structure imported Successfully...!"), std::string::npos);
    EXPECT_EQ(One(db_->admin(), "select name from iviews"), "orderlist");
    EXPECT_EQ(out.find("Errorwhile inserting"), std::string::npos) << out;
    EXPECT_EQ(One(db_->admin(), "select count(*) from plg_orderstatus"), "3") << out;
    const std::size_t structures = out.find("  - Importing Zantro Structures:");
    const std::size_t scripts = out.find("  - Executing DB Scripts:");
    ASSERT_LT(structures, scripts);
    EXPECT_EQ(out.substr(structures, scripts - structures).find("old_orderentry"), std::string::npos);

    // Message-queue client files: the client folder below the service folder; the root file stays out.
    const std::map<std::string, std::string> clients{
        {"OrderClient", "<dir>"},
        {"OrderClient/bin", "<dir>"},
        {"OrderClient/bin/orderclient.bin",
         ReadWhole((fixture / "VYK Services/OrderClient/bin/orderclient.bin").string())},
        {"OrderClient/client.config",
         ReadWhole((fixture / "VYK Services/OrderClient/client.config").string())}};
    EXPECT_EQ(TreeOf(work / "vyk/services"), clients) << out;
    const std::size_t rmq = out.find("  - Installing RMQClients file:");
    ASSERT_NE(rmq, std::string::npos);
    EXPECT_LT(out.find("orderclient.bin", rmq), out.find("client.config ", rmq));

    EXPECT_NE(out.find("\nPlugin Installation Completed Successfully!\n\n"), std::string::npos) << out;

    // The record, in the shape the uninstall reads.
    const platform::TJSONValue doc =
        platform::ParseJSON(NormaliseConfigText(ReadWhole(File("plugininfo.dat"))));
    ASSERT_EQ(doc["plugininfo"].size(), 1u);
    EXPECT_EQ(doc["plugininfo"][0]["name"], "SamplePlugin");
    EXPECT_TRUE(doc["plugininfo"][0]["SamplePlugin"]["zantrostructures"].is_array());
    EXPECT_EQ(doc["plugininfo"][0]["SamplePlugin"]["zantrostructures"],
              platform::ParseJSON("[\"orderlist.ivw\",\"ordr.trn\",\"ordst.trn\",\"plg_orderstatus.cds\"]"));

    // Installed again: the rows are the data-set file's still, and the record keeps one entry.
    Input(std::string(50, '\n'));
    InstallSamplePlugin();
    EXPECT_EQ(One(db_->admin(), "select count(*) from plg_orderstatus"), "3") << Output();
    EXPECT_EQ(One(db_->admin(), "select statusname from plg_orderstatus where plg_orderstatusid = 3"),
              "Cancelled & refunded");
    const TPluginRecord record = ReadPluginRecord(Context, "sampleplugin");
    ASSERT_TRUE(record.found);
    EXPECT_EQ(record.zantrostructures,
              (std::vector<std::string>{"orderlist.ivw", "ordr.trn", "ordst.trn", "plg_orderstatus.cds"}));
    const platform::TJSONValue again =
        platform::ParseJSON(NormaliseConfigText(ReadWhole(File("plugininfo.dat"))));
    EXPECT_EQ(again["plugininfo"].size(), 1u);
}

}  // namespace plugintest

// The case above as a test of `Suite`, the PluginServerTest of the database kind `kind` ("postgre",
// "mariadb") on the test server `key` ("pg", "mariadb"): each server's test file holds this one line, so a
// case added to the list runs on both.
#define QO_PLUGIN_SERVER_CASES(Suite, kind, key)        \
    class Suite : public plugintest::PluginServerTest { \
    protected:                                          \
        Suite() : PluginServerTest(key, kind) {}        \
    };                                                  \
    QO_FIXTURE_CASE(Suite, InstallsEveryPartAndRecordsThePlugin)
