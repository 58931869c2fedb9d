// Plugin uninstall through the built console against the fake Git host and PostgreSQL: the sample plugin
// is installed, its form and iview rows are seeded in every definition table, and "uninstall SamplePlugin"
// removes its web files, its message-queue client folders, its definitions and its record entry, and
// nothing of the application or of other definitions.
#include <algorithm>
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

class UninstallE2e : public E2eTest {
protected:
    std::string Record() { return ReadWhole(Work() + "/plugininfo.dat"); }
    void WriteRecord(const std::string& text) { std::ofstream(Work() + "/plugininfo.dat") << text; }
    bool Present(const deltest::SeedRow& r) {
        return std::string(
                   Db(1)
                       .admin()
                       .QueryDirect("select count(*) from " + r.table + " where " + deltest::RowCondition(r))
                       ->Value(0, 0)) != "0";
    }
};

TEST_F(UninstallE2e, RemovesThePluginsFilesDefinitionsAndRecordEntry) {
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre");
    const fs::path web = AppFolder(1, "web"), vyk = AppFolder(1, "vykservices");
    // The application's own web files and another client folder of the service folder.
    fs::create_directories(web / "HTML" / "app");
    std::ofstream(web / "HTML" / "app" / "index.html") << "app";
    std::ofstream(web / "main.js") << "app";
    fs::create_directories(vyk / "OtherClient");
    std::ofstream(vyk / "OtherClient" / "other.config") << "other";

    const auto install = Run("install \"SamplePlugin\"\n" + std::string(20, '\n') + "quit\n");
    ASSERT_NE(install.output.find("SamplePlugin installation completed without errors."), std::string::npos)
        << install.output;
    const fs::path pluginWeb = web / "QoPlugins" / "SamplePlugin";
    ASSERT_TRUE(fs::exists(pluginWeb / "Webfiles" / "orders.html"));
    ASSERT_TRUE(fs::exists(vyk / "OrderClient" / "client.config"));
    const std::string webLines = RemovalLines(pluginWeb);
    const std::string clientLines = RemovalLines(vyk / "OrderClient");

    // The form's rows as the form import will write them, the iview's beside those the install wrote, and
    // a second form and iview; the record lists the form as well.
    std::vector<deltest::SeedRow> mine = deltest::FormRows("orderentry", 10),
                                  others = deltest::FormRows("sothr", 30);
    for (const deltest::SeedRow& r : deltest::IviewRows("orderlist", 20)) mine.push_back(r);
    for (const deltest::SeedRow& r : deltest::IviewRows("otherlist", 40)) others.push_back(r);
    for (const auto* set : {&mine, &others})
        for (const deltest::SeedRow& r : *set) Db(1).admin().ExecuteDirect(deltest::InsertStatement(r));
    platform::TJSONValue record = platform::ParseJSON(NormaliseConfigText(Record()));
    record["plugininfo"][0]["SamplePlugin"]["zantrostructures"].push_back("orderentry.trn");
    record["plugininfo"][0]["SamplePlugin"]["zantrostructures"].push_back("Report1.xml");
    WriteRecord(platform::JSONToString(record));
    ASSERT_EQ(record["plugininfo"][0]["SamplePlugin"]["rmqclients"].size(), 1u) << Record();

    const auto run = Run("list plugins\nuninstall SamplePlugin\n\nquit\n");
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
        EXPECT_EQ(Present(r), r.removedBy.find_first_of("AI") == std::string::npos) << r.table;
    for (const deltest::SeedRow& r : others) EXPECT_TRUE(Present(r)) << r.table << " (other)";
    EXPECT_EQ(std::string(Db(1).admin().QueryDirect("select count(*) from plg_orderstatus")->Value(0, 0)),
              "3");
    EXPECT_EQ(NormaliseConfigText(Record()), "{\"plugininfo\":[]}");

    // A second run finds nothing to remove and leaves the record as it is.
    const auto again = Run("list plugins\nuninstall SamplePlugin\n\nquit\n");
    EXPECT_NE(again.output.find(std::string(kHeading) +
                                "1. Starting Plugin UnInstallation:\n  - Deleting Webfiles:\n\n"
                                "  - Webfiles are not available for " +
                                pluginWeb.string() + "\n"),
              std::string::npos)
        << again.output;
    EXPECT_EQ(again.output.find("deleted Successfully...!"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find(kSummary), std::string::npos) << again.output;
    EXPECT_EQ(NormaliseConfigText(Record()), "{\"plugininfo\":[]}");

    // A record shorter than ten characters: the plugin is not installed.
    WriteRecord("{}");
    const auto empty = Run("list plugins\nuninstall SamplePlugin\n\nquit\n");
    EXPECT_NE(empty.output.find(std::string(kHeading) + "   -SamplePluginis not installed..\n"),
              std::string::npos)
        << empty.output;
    EXPECT_EQ(empty.output.find("1. Starting Plugin UnInstallation:"), std::string::npos);
}

TEST_F(UninstallE2e, AFailedConnectRemovesNothing) {
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre");
    const auto install = Run("install \"SamplePlugin\"\n" + std::string(20, '\n') + "quit\n");
    ASSERT_NE(install.output.find("SamplePlugin installation completed without errors."), std::string::npos)
        << install.output;
    const std::string record = Record();
    // The connection now points where no server listens.
    layout_.connections[0].dbcon = "127.0.0.1:1";
    testsupport::WriteWorkingFolder(layout_);
    const auto run = Run("list plugins\nuninstall SamplePlugin\n\nquit\n");
    EXPECT_NE(run.output.find(std::string(kHeading) +
                              "An exception occurred: The application database is not connected\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(fs::exists(fs::path(AppFolder(1, "web")) / "QoPlugins" / "SamplePlugin" / "Webfiles" /
                           "orders.html"));
    EXPECT_EQ(Record(), record);
    EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
