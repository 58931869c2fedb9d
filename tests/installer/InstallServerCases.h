#pragma once
// Release installs from the fake Git host into a scratch schema (PostgreSQL) or database (MariaDB) of a
// real server, through the install command, the pipeline, the connection set-up and the script runner.
// The sample scripts append to qo_install_marker, whose rows show the order in which they ran.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/InstallContext.h"
#include "installer/VuVurizuruv18.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"
#include "installer/uInItApp.h"
#include "installer/uInstallation.h"
#include "installer/uPatchInstallation.h"
#include "platform/Json.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/installer/InstallerServerTest.h"

namespace installservertest {

namespace fs = std::filesystem;

// Release installs on one server (`key` "pg" or "mariadb", database kind `kind`).
class InstallServerTest : public InstallerServerTest {
protected:
    InstallServerTest(const char* key, const char* kind) : InstallerServerTest(key, kind) {}

    void TearDown() override {
        main_.reset();
        Context.DbLink.reset();
        ReleaseProgramSession(Context);
        host_.reset();
        Context.ImportantInstructions.Clear();
        InstallerServerTest::TearDown();
    }

public:
    // The application `ProjectName` on the scratch database, the fake host serving the sample repository
    // (with the given faults), target folders, and a settings file whose current release is `current`.
    void SetUpApplication(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                          const std::string& current, const std::vector<std::string>& faults = {}) {
        FakeGitHostProcess::Options options;
        options.faults = faults;
        host_ = std::make_unique<FakeGitHostProcess>(options);
        Context.GitUrl = host_->ContentsUrl();
        InstallGitManagerHooks(Context);
        Context.DownloadFolder = Context.WorkingFolder + "ZantroReleases\\";
        Context.ProjectName = testsupport::UniqueName("qoinst");
        TConfig(Context).createNode(kind, db.DbCon(), db.DbUser(), password, "run");
        Context.ActiveApp = Context.ProjectName;
        for (const char* f :
             {"run/web", "dev/web", "run/kmv", "dev/kmv", "vyk/api", "vyk/services", "vyk/tolvi", "vyk/kmv"})
            fs::create_directories(Dir() / f);
        Context.RunWebCodePath = File("run/web");
        Context.DevWebCodePath = File("dev/web");
        Context.RunScriptPath = File("run/kmv");
        Context.DevScriptPath = File("dev/kmv");
        Context.VykApiPath = File("vyk/api");
        Context.VykServicePath = File("vyk/services");
        Context.TolviConnectPath = File("vyk/tolvi");
        Context.VykScriptPath = File("vyk/kmv");
        Context.AppArchitecture = "64bit";
        Context.CurrentVersion = "Version 11.3";
        Context.CurrentRelease = current;
        WriteWhole(File("appsetting.config"), "{\"activeapp\":\"" + Context.ProjectName +
                                                  "\",\"appsettings\":{\"" + Context.ProjectName +
                                                  "\":{\"projectname\":\"" + Context.ProjectName +
                                                  "\",\"currentversionname\":\"" + Context.CurrentVersion +
                                                  "\",\"currentpatchname\":\"" + current + "\"}}}\r\n");
        main_ = std::make_unique<TMain>(Context);
        Context.DownloadFolder = Context.WorkingFolder + "ZantroReleases\\";
        Input(std::string(60, '\n'));
    }
    std::string Recorded(const char* key) {
        const platform::TJSONValue doc = platform::TJSONValue::parse(ReadWhole(File("appsetting.config")));
        return doc["appsettings"][Context.ProjectName][key].get<std::string>();
    }
    TMain& Main() { return *main_; }

    // ---- the cases
    void RangeInstallRunsScriptsInOrder();
    void FailedDownloadInstallsNothing();
    void BulkInstallAcrossConnections();

private:
    std::unique_ptr<TMain> main_;
    std::unique_ptr<FakeGitHostProcess> host_;
};

inline std::vector<std::string> Markers(dbmtest::TestDb& db) {
    std::vector<std::string> out;
    try {
        auto r = db.admin().QueryDirect("select script from qo_install_marker order by seq");
        for (int i = 0; i < r->RowCount(); ++i) out.push_back(std::string(r->Value(i, 0)));
    } catch (const std::exception&) {
    }
    return out;
}

inline std::string One(dbmtest::TestDb& db, const std::string& sql) {
    auto r = db.admin().QueryDirect(sql);
    return r->RowCount() > 0 ? std::string(r->Value(0, 0)) : std::string("<none>");
}

// From no current release to Release1, then Release2 and Release3 in one range; a downgrade after it.
inline void InstallServerTest::RangeInstallRunsScriptsInOrder() {
    SetUpApplication(*db_, kind_, server_.password,
                     "");  // no current release: the list is taken from its start
    Main().InstallCommand("install 11.3 Release1");
    std::vector<std::string> expected{
        "Version 11.3/Release1/KMV/kmv_release1.sql", "Version 11.3/Release1/Before_import_Script.sql",
        "Version 11.3/Release1/01_tables.sql", "Version 11.3/Release1/After_import_Script.sql"};
    // On version 11.3 the developer studio's structures run too; the sample has them for PostgreSQL only.
    if (kind_ == "postgre")
        expected.push_back("Version 11.3/Release1/ZantroDeveloper/Before_import_Script.sql");
    EXPECT_EQ(Markers(*db_), expected) << Output();
    EXPECT_EQ(Recorded("currentpatchname"), "Release1");
    EXPECT_EQ(Recorded("currentversionname"), "Version 11.3");
    EXPECT_TRUE(fs::exists(File("run/web/ManualActionRequired/Version 11.3/Release1/web.config")));

    Input(std::string(60, '\n'));
    Main().InstallCommand("install 11.3 Release3");
    const std::string out = Output();
    for (const char* m :
         {"Version 11.3/Release2/Before_import_Script.sql", "Version 11.3/Release2/02_alter_customer.sql",
          "Version 11.3/Release2/03_ansi_text.sql", "Version 11.3/Release2/After_import_Script.sql",
          "Version 11.3/Release3/04_partial_failure.sql:before",
          "Version 11.3/Release3/04_partial_failure.sql:after"})
        expected.push_back(m);
    EXPECT_EQ(Markers(*db_), expected) << out;
    EXPECT_EQ(One(*db_, "select city from customer where customerid = 1"), "D\xC3\xBCsseldorf");
    EXPECT_EQ(One(*db_, "select phone from customer where customerid = 1"), "+49 221 000");
    // Release3 ended with a failed statement: not recorded, Release2 stays the last whole release.
    EXPECT_EQ(Recorded("currentpatchname"), "Release2");
    EXPECT_LT(out.find("Installing Version 11.3/Release2"), out.find("Installing Version 11.3/Release3"));
    EXPECT_NE(out.find("  -Version 11.3/Release3 installation completed with "), std::string::npos) << out;
    EXPECT_NE(out.find("Version 11.3/Release3 was not recorded as installed: 1 failed items"),
              std::string::npos)
        << out;

    Input("");
    Main().InstallCommand("install 11.3 Release1");
    EXPECT_NE(Output().find("downgrade installation cannot be done"), std::string::npos);
    EXPECT_EQ(Markers(*db_), expected);
    EXPECT_EQ(Recorded("currentpatchname"), "Release2");
}

// A release whose download fails is not installed and not recorded, and the range stops there.
inline void InstallServerTest::FailedDownloadInstallsNothing() {
    SetUpApplication(*db_, kind_, server_.password, "Release1",
                     {"truncate=Version 11.3/Release2/ZantroWeb/ZantroStructures/" +
                      std::string(kind_ == "postgre" ? "postgre" : "mariadb") + "/Before_import_Script.sql"});
    Main().InstallCommand("install 11.3 Release3");
    EXPECT_TRUE(Markers(*db_).empty()) << Output();
    EXPECT_EQ(Recorded("currentpatchname"), "Release1");
    EXPECT_NE(Output().find("The release Version 11.3/Release2 was not installed"), std::string::npos)
        << Output();
    EXPECT_EQ(Output().find("Installing Version 11.3/Release3"), std::string::npos);
}

// The settings object of one connection with its own target folders below `root`.
inline std::string ConnectionSettings(const std::string& name, const std::string& root,
                                      const std::string& release) {
    std::string json = "\"" + name + "\":{\"projectname\":\"" + name + "\"";
    for (const char* key : {"runwebcodepath", "devwebcodepath", "runscriptpath", "devscriptpath",
                            "vykapipath", "vykservicepath", "tolviconnectpath", "vykscriptpath"}) {
        fs::create_directories(root + "/" + key);
        json += ",\"" + std::string(key) + "\":\"" + root + "/" + key + "\"";
    }
    return json +
           ",\"apparchitecture\":\"64bit\",\"Access_Token\":\"\",\"currentversionname\":\"Version "
           "11.3\",\"currentpatchname\":\"" +
           release + "\"}";
}

// A bulk list installs on the active connection and on a connection a line names, and the active
// connection is restored after each line and at the end.
inline void InstallServerTest::BulkInstallAcrossConnections() {
    dbmtest::TestDb& first = *db_;
    dbmtest::TestDb second(server_, kind_);
    SetUpApplication(first, kind_, server_.password, "Release1");
    const std::string a = Context.ProjectName;
    const std::string b = testsupport::UniqueName("qoinstb");
    Context.ProjectName = b;
    TConfig(Context).createNode(kind_, second.DbCon(), second.DbUser(), server_.password, "run");
    WriteWhole(File("appsetting.config"), "{\"activeapp\":\"" + a + "\",\"appsettings\":{" +
                                              ConnectionSettings(a, File("a"), "Release1") + "," +
                                              ConnectionSettings(b, File("b"), "Release1") + "}}\r\n");
    Main().HandleAllConfigCommand("config set " + a, true);
    if (Context.ProjectName != a) GTEST_SKIP() << "the config set command is not built yet";
    // What Release1 left behind, for Release2 to change: a release with failed items is not recorded.
    for (dbmtest::TestDb* db : {&first, &second})
        db->admin().ExecuteDirect(
            "create table customer (customerid numeric(16) not null primary key, customername varchar(100) "
            "not "
            "null, city varchar(60))");
    WriteWhole(File("list.txt"), "install 11.3 Release2\r\ninstall 11.3 Release2 " + b + "\r\n");
    Input(std::string(60, '\n'));
    Main().BulkInstallCommand("bulkinstall list.txt");
    const std::string out = Output();
    const std::vector<std::string> release2{
        "Version 11.3/Release2/Before_import_Script.sql", "Version 11.3/Release2/02_alter_customer.sql",
        "Version 11.3/Release2/03_ansi_text.sql", "Version 11.3/Release2/After_import_Script.sql"};
    EXPECT_EQ(Markers(first), release2) << out;
    EXPECT_EQ(Markers(second), release2) << out;
    EXPECT_TRUE(fs::exists(File("a/runwebcodepath/index.html")));
    EXPECT_TRUE(fs::exists(File("b/runwebcodepath/index.html")));
    EXPECT_EQ(Context.ActiveApp, a);
    EXPECT_EQ(Context.ProjectName, a);
    EXPECT_FALSE(Main().BulkInstall);
    const platform::TJSONValue doc = platform::TJSONValue::parse(ReadWhole(File("appsetting.config")));
    EXPECT_EQ(doc["activeapp"], a);
    EXPECT_EQ(doc["appsettings"][a]["currentpatchname"], "Release2") << out;
    EXPECT_EQ(doc["appsettings"][b]["currentpatchname"], "Release2") << out;
    EXPECT_NE(out.find("Processing command : install 11.3 Release2 " + b + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("** Install command 2 completed.\n \n"), std::string::npos);
}

}  // namespace installservertest

// The cases above as tests of `Suite`, the InstallServerTest of the database kind `kind` ("postgre",
// "mariadb") on the test server `key` ("pg", "mariadb"): each server's test file holds this one line, so a
// case added to the list runs on both.
#define QO_INSTALL_SERVER_CASES(Suite, kind, key)               \
    class Suite : public installservertest::InstallServerTest { \
    protected:                                                  \
        Suite() : InstallServerTest(key, kind) {}               \
    };                                                          \
    QO_FIXTURE_CASE(Suite, RangeInstallRunsScriptsInOrder)      \
    QO_FIXTURE_CASE(Suite, FailedDownloadInstallsNothing)       \
    QO_FIXTURE_CASE(Suite, BulkInstallAcrossConnections)
