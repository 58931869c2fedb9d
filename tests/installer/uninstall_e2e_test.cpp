// Plugin uninstall through the built console against the fake Git host and PostgreSQL: the sample plugin
// is installed, its form and iview rows are seeded in every definition table, and "uninstall SamplePlugin"
// removes its web files, its message-queue client folders, its definitions and its record entry, and
// nothing of the application or of other definitions.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Json.h"
#include "platform/Strings.h"
#include "tests/actions/DefinitionRows.h"
#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Entries of a folder as the platform lists them: by name, ignoring case.
std::vector<std::string> Sorted(const fs::path& folder, bool folders) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_directory() == folders) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::LowerCase(a) < platform::LowerCase(b);
    });
    return names;
}

// The lines of a folder's removal: its files, then each sub-folder's.
std::string RemovalLines(const fs::path& folder) {
    std::string out;
    for (const std::string& f : Sorted(folder, false)) out += "   - " + f + " deleted Successfully...!\n";
    for (const std::string& d : Sorted(folder, true)) out += RemovalLines(folder / d);
    return out;
}

const char* const kHeading = "PLUGIN UNINSTALLATION PROCESS\n================================\n\n\n";
const char* const kSummary =
    "3. Plugin UnInstallation Completed Successfully!\n\n UNINSTALLATION "
    "SUMMARY\n=========================\n\n"
    "  -SamplePlugin uninstallation completed without errors.\n";
const char* const kUninstall = "list plugins\nuninstall SamplePlugin\n\nquit\n";

// The installer's session acts as the last signed-in user ("admin" in the working folder): of the
// smart-view rows those for all users and that user's go.
bool RemovedByTheInstaller(const deltest::SeedRow& r) {
    if (r.table == "qop_smartviews_config" && r.values[0].second != "all" && r.values[0].second != "admin")
        return false;
    return r.removedBy.find_first_of("AI") != std::string::npos;
}

// A working folder on PostgreSQL with the application's own web files and client folder, the sample plugin
// installed, and the rows of its form and iview (as the form import will write them) beside those of a
// second form and iview; the record lists the form as well, and a report and the other iview in a spelling
// that names no definition.
class UninstallE2e : public E2eTest {
protected:
    void Install() {
        QO_REQUIRE_SERVER(server, "pg");
        MakeWorld(server, "postgre");
        web = AppFolder(1, "web");
        vyk = AppFolder(1, "vykservices");
        pluginWeb = web / "QoPlugins" / "SamplePlugin";
        fs::create_directories(web / "HTML" / "app");
        std::ofstream(web / "HTML" / "app" / "index.html") << "app";
        std::ofstream(web / "main.js") << "app";
        fs::create_directories(vyk / "OtherClient");
        std::ofstream(vyk / "OtherClient" / "other.config") << "other";

        const auto install = Run("install \"SamplePlugin\"\n" + std::string(20, '\n') + "quit\n");
        ASSERT_NE(install.output.find("SamplePlugin installation completed without errors."),
                  std::string::npos)
            << install.output;
        ASSERT_TRUE(fs::exists(pluginWeb / "Webfiles" / "orders.html"));
        ASSERT_TRUE(fs::exists(vyk / "OrderClient" / "client.config"));

        mine = deltest::FormRows("orderentry", 10);
        others = deltest::FormRows("sothr", 30);
        for (const deltest::SeedRow& r : deltest::IviewRows("orderlist", 20)) mine.push_back(r);
        for (const deltest::SeedRow& r : deltest::IviewRows("otherlist", 40)) others.push_back(r);
        // The install stored some of these definitions already (keyed by name and blobno): they stay as
        // the install left them.
        for (const auto* set : {&mine, &others})
            for (const deltest::SeedRow& r : *set)
                if (!Present(r)) Db(1).admin().ExecuteDirect(deltest::InsertStatement(r));
        platform::TJSONValue record = RecordJson();
        record["plugininfo"][0]["SamplePlugin"]["zantrostructures"].push_back("orderentry.trn");
        record["plugininfo"][0]["SamplePlugin"]["zantrostructures"].push_back("Report1.xml");
        // Only ".ivw" and ".trn" in that case name definitions: the other iview stays.
        record["plugininfo"][0]["SamplePlugin"]["zantrostructures"].push_back("otherlist.IVW");
        WriteRecord(platform::JSONToString(record));
        ASSERT_EQ(record["plugininfo"][0]["SamplePlugin"]["rmqclients"],
                  platform::TJSONValue::array({(vyk / "OrderClient").string()}))
            << Record();
    }

    std::string Record() { return ReadWhole(Work() + "/plugininfo.dat"); }
    platform::TJSONValue RecordJson() { return platform::ParseJSON(NormaliseConfigText(Record())); }
    void WriteRecord(const std::string& text) { std::ofstream(Work() + "/plugininfo.dat") << text; }
    std::string Rows(const std::string& table, const std::string& where = "") {
        return std::string(
            Db(1)
                .admin()
                .QueryDirect("select count(*) from " + table + (where.empty() ? "" : " where " + where))
                ->Value(0, 0));
    }
    bool Present(const deltest::SeedRow& r) { return Rows(r.table, deltest::RowCondition(r)) != "0"; }

    fs::path web, vyk, pluginWeb;  // the application's web and service folders, the plugin's web folder
    std::vector<deltest::SeedRow> mine, others;
};

TEST_F(UninstallE2e, RemovesThePluginsFilesDefinitionsAndRecordEntry) {
    Install();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string webLines = RemovalLines(pluginWeb);
    const std::string clientLines = RemovalLines(vyk / "OrderClient");
    // The plugin once more in another spelling, and another plugin whose entry stays.
    const std::string other =
        "{\"name\":\"Other\",\"Other\":{\"webfiles\":[],\"rmqclients\":[],\"zantrostructures\":[\"otherlist."
        "ivw\"]}}";
    platform::TJSONValue record = RecordJson();
    record["plugininfo"].push_back(
        platform::ParseJSON("{\"name\":\"sampleplugin\",\"sampleplugin\":{\"webfiles\":[],\"rmqclients\":[],"
                            "\"zantrostructures\":[]}}"));
    record["plugininfo"].push_back(platform::ParseJSON(other));
    WriteRecord(platform::JSONToString(record));
    // The plugin's data table keeps its rows.
    Db(1).admin().ExecuteDirect(
        "insert into plg_orderstatus (plg_orderstatusid, statusname, sortorder) values (9, 'Kept', 90)");
    const std::string statuses = Rows("plg_orderstatus");

    const auto run = Run(kUninstall);
    const std::string& out = run.output;
    const std::string expected =
        std::string(kHeading) + "1. Starting Plugin UnInstallation:\n" + "  - Deleting Webfiles:\n" +
        webLines + "   - Webfiles deleted successfully.\n\n  - Deleting RMQClient Files:\n" + clientLines +
        "   - RMQClient Files deleted successfully.\n\n  - Deleting Structures,Reports :\n"
        "   - Structures,Reports deleted successfully.\n" +
        kSummary;
    const size_t at = out.find(kHeading);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at, expected.size()), expected) << out;
    // The Enter after the summary is taken by the uninstall: one prompt follows before "quit".
    EXPECT_EQ(Count(out.substr(at + expected.size()), kPrompt), 1u) << out;
    EXPECT_EQ(run.exitCode, 0) << out;

    EXPECT_FALSE(fs::exists(pluginWeb));
    EXPECT_FALSE(fs::exists(vyk / "OrderClient"));
    EXPECT_TRUE(fs::exists(web / "HTML" / "app" / "index.html"));
    EXPECT_TRUE(fs::exists(web / "main.js"));
    EXPECT_TRUE(fs::exists(vyk / "OtherClient" / "other.config"));
    for (const deltest::SeedRow& r : mine)
        EXPECT_EQ(Present(r), !RemovedByTheInstaller(r)) << r.table << " " << deltest::RowCondition(r);
    for (const deltest::SeedRow& r : others) EXPECT_TRUE(Present(r)) << r.table << " (other)";
    EXPECT_EQ(Rows("plg_orderstatus"), statuses);
    EXPECT_EQ(Record(), "{\"plugininfo\":[" + other + "]}\r\n");

    // A second run finds the plugin no longer recorded: it says so, removes nothing and ends with 1.
    const auto again = Run(kUninstall);
    EXPECT_NE(again.output.find("\nError: Plugin SamplePlugin is not installed\n"), std::string::npos)
        << again.output;
    EXPECT_EQ(again.output.find("1. Starting Plugin UnInstallation:"), std::string::npos) << again.output;
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(Record(), "{\"plugininfo\":[" + other + "]}\r\n");

    // A record without plugins: the plugin is not installed.
    WriteRecord("{}");
    const auto empty = Run(kUninstall);
    EXPECT_NE(empty.output.find("\nError: Plugin SamplePlugin is not installed\n"), std::string::npos)
        << empty.output;
    EXPECT_EQ(empty.output.find("1. Starting Plugin UnInstallation:"), std::string::npos);
}

TEST_F(UninstallE2e, AFailedConnectRemovesNothing) {
    Install();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string record = Record();
    // The connection now points where no server listens.
    layout_.connections[0].dbcon = "127.0.0.1:1";
    testsupport::WriteWorkingFolder(layout_);
    const auto run = Run(kUninstall);
    EXPECT_NE(run.output.find(std::string(kHeading) +
                              "An exception occurred: The application database is not connected\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(fs::exists(pluginWeb / "Webfiles" / "orders.html"));
    EXPECT_TRUE(fs::exists(vyk / "OrderClient" / "client.config"));
    EXPECT_EQ(Record(), record);
    EXPECT_EQ(run.exitCode, 1);
}

TEST_F(UninstallE2e, AFailingDefinitionRemovalStopsBeforeTheRecordIsRewritten) {
    Install();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string record = Record();
    // A table that refuses the deletes; the record lists the iview before the form.
    Db(1).admin().ExecuteDirect("drop table templates");
    Db(1).admin().ExecuteDirect("create view templates as select 'Tstruct' as type, 'orderentry' as iviewid");
    const auto run = Run(kUninstall);
    const std::string failure =
        "  - Deleting Structures,Reports :\nAn exception occurred: Removing orderlist failed: 1 "
        "statement(s) failed; first error: ";
    EXPECT_NE(run.output.find(failure), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Structures,Reports deleted successfully."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("3. Plugin UnInstallation Completed Successfully!"), std::string::npos);
    EXPECT_EQ(run.exitCode, 1);
    // What went before the failure stays removed; the record keeps the entry, so a later run retries.
    EXPECT_FALSE(fs::exists(pluginWeb));
    EXPECT_FALSE(fs::exists(vyk / "OrderClient"));
    EXPECT_EQ(Record(), record);
    // The failing iview's other rows went; the form after it was not touched.
    EXPECT_EQ(Rows("iviews", "name = 'orderlist'"), "0");
    EXPECT_EQ(Rows("tstructs", "name = 'orderentry'"), "1");
}

// Makes a file one that cannot be deleted: its folder read-only, or, for the superuser, the file immutable.
// False when neither is possible here.
bool MakeUndeletable(const fs::path& file, bool on) {
    if (::geteuid() != 0) {
        fs::permissions(file.parent_path(),
                        on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
        return true;
    }
    const std::string command =
        std::string("chattr ") + (on ? "+i '" : "-i '") + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST_F(UninstallE2e, AFileThatCannotBeDeletedStopsBeforeTheRecordIsRewritten) {
    Install();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string record = Record();
    // The only file of its folder, so that a read-only folder stops at it too.
    const fs::path stuck = pluginWeb / "Webfiles" / "img" / "orders.png";
    if (!MakeUndeletable(stuck, true)) GTEST_SKIP() << "no way to make a file undeletable here";
    // The error's wait for Enter takes one line, the uninstall's own wait the next.
    const auto run = Run("list plugins\nuninstall SamplePlugin\n\n\nquit\n");
    MakeUndeletable(stuck, false);
    EXPECT_NE(run.output.find(
                  "Error: Cannot delete the file " + stuck.string() +
                  "\nPress Enter to go on.\nAn exception occurred: The web files of SamplePlugin were not "
                  "all removed\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Webfiles deleted successfully."), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_TRUE(fs::exists(vyk / "OrderClient" / "client.config"));
    EXPECT_EQ(Rows("tstructs", "name = 'orderentry'"), "1");
    EXPECT_EQ(Record(), record);
}

TEST_F(UninstallE2e, RecordedClientFoldersOutsideTheServiceFolderAreKept) {
    Install();
    if (HasFatalFailure() || IsSkipped()) return;
    // Folders beside the service folder, a file in the service folder itself, and each named by the record
    // in a way that leads out of the service folder.
    const fs::path up = dir_ / "x", outside = dir_ / "outside";
    for (const fs::path& f : {up, outside}) {
        fs::create_directories(f);
        std::ofstream(f / "keep.txt") << "keep";
    }
    std::ofstream(vyk / "service.txt") << "keep";
    const std::vector<std::string> refused = {
        "../x",       outside.string(),    (vyk / ".." / ".." / "outside").string(),
        vyk.string(), (vyk / "").string(), (vyk / ".").string()};
    platform::TJSONValue record = RecordJson();
    for (const std::string& entry : refused)
        record["plugininfo"][0]["SamplePlugin"]["rmqclients"].push_back(entry);
    WriteRecord(platform::JSONToString(record));

    const auto run = Run("debug on\n" + std::string(kUninstall));
    EXPECT_NE(run.output.find(kSummary), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(vyk / "OrderClient"));
    for (const fs::path& f : {up, outside, vyk})
        EXPECT_TRUE(fs::exists(f / (f == vyk ? "service.txt" : "keep.txt"))) << f;
    EXPECT_TRUE(fs::exists(vyk / "OtherClient" / "other.config"));
    const std::string log = RunLogs();
    for (const std::string& entry : refused)
        EXPECT_NE(log.find("Client folder " + entry + " is not below the VYK service folder; kept"),
                  std::string::npos)
            << entry << "\n"
            << log;
}

}  // namespace
