// The installed-plugin record "plugininfo.dat": created, appended to and updated as one line of JSON, and
// read back by the rule every reader follows.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "installer/InstallContext.h"
#include "installer/uInstallation.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "tests/installer/InstallerTestSupport.h"

namespace fs = std::filesystem;

namespace {

class PluginRecordTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        // With no client folder set, the client list of a record holds only what a test passes in
        // itself.
        Context.RmqClientFolder.clear();
    }
    std::string Record() const { return ReadWhole(File("plugininfo.dat")); }
    // Records the plugin as an installation that imported `structures` and created `clientFolders`.
    void Install(const std::string& plugin, std::initializer_list<const char*> structures,
                 std::vector<std::string> clientFolders = {}) {
        // Fills the lists that a real run would collect and then writes the record. Despite its
        // name, IsPublicInfoFound is the call that creates or updates plugininfo.dat.
        TInstallation installation(Context, plugin);
        for (const char* structure : structures) installation.ImportedStructures.Add(structure);
        installation.CreatedRmqClientFolders = std::move(clientFolders);
        installation.IsPublicInfoFound();
    }
};

// The web entries are the folders directly below HTML in the run web folder, in name order and
// with full paths; the loose file is left out. The plugin's name occurs twice in an entry, as the
// value of "name" and as the key of its details, so a reader needs the first to find the second.
TEST_F(PluginRecordTest, TheFirstRecordHoldsOneEntryWithTheRunsLists) {
    fs::create_directories(Dir() / "web/HTML/orders");
    fs::create_directories(Dir() / "web/HTML/Admin");
    WriteWhole(File("web/HTML/file.txt"), "not a folder");
    Context.RunWebCodePath = Context.WorkingFolder + "web\\\\";
    Install("Orders", {"orderentry.trn", "orderlist.ivw", "plg_orderstatus.cds"});
    const std::string html = Context.WorkingFolder + "web/HTML/";
    EXPECT_EQ(Record(), "{\"plugininfo\":[{\"name\":\"Orders\",\"Orders\":{\"webfiles\":[\"" + html +
                            "Admin\",\"" + html +
                            "orders\"],\"rmqclients\":[],\"zantrostructures\":[\"orderentry.trn\","
                            "\"orderlist.ivw\",\"plg_orderstatus.cds\"]}}]}\r\n");
    // The lookup ignores case, though the record keeps the spelling used at installation.
    const TPluginRecord r = ReadPluginRecord(Context, "ORDERS");
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.webfiles, (std::vector<std::string>{html + "Admin", html + "orders"}));
    EXPECT_EQ(r.zantrostructures,
              (std::vector<std::string>{"orderentry.trn", "orderlist.ivw", "plg_orderstatus.cds"}));
}

// The old entry is removed and the new one appended, so Billing moves up to index 0. The new
// spelling is used for both the name and the details key, which is why the lists are read below
// "orders".
TEST_F(PluginRecordTest, RecordingAgainReplacesTheEntryBehindTheOthers) {
    Install("Orders", {"old.trn"});
    Install("Billing", {"bill.ivw"});
    Install("orders", {"new.trn"});  // the same plugin in another spelling
    const platform::TJSONValue doc = platform::ParseJSON(Record());
    ASSERT_EQ(doc["plugininfo"].size(), 2u) << Record();
    EXPECT_EQ(doc["plugininfo"][0]["name"], "Billing");
    EXPECT_EQ(doc["plugininfo"][1]["name"], "orders");
    EXPECT_EQ(platform::JSONToString(doc["plugininfo"][1]["orders"]["zantrostructures"]), "[\"new.trn\"]");
    EXPECT_EQ(ReadPluginRecord(Context, "Billing").zantrostructures, (std::vector<std::string>{"bill.ivw"}));
    // One line, replacing the file.
    EXPECT_EQ(Record().find('\n'), Record().size() - 1);
}

// Seven characters of valid JSON without a plugin list still count as too short to be a record and
// are replaced. The thirteen-character array in the next test is not and raises.
TEST_F(PluginRecordTest, AShortOrBlankFileIsReplacedByAFreshRecord) {
    for (const char* before : {"", "   \r\n  ", "{}", "{\"a\":1}"}) {
        WriteWhole(File("plugininfo.dat"), before);
        Install("Orders", {"a.trn"});
        EXPECT_EQ(Record(),
                  "{\"plugininfo\":[{\"name\":\"Orders\",\"Orders\":{\"webfiles\":[],\"rmqclients\":[],"
                  "\"zantrostructures\":[\"a.trn\"]}}]}\r\n")
            << "before: '" << before << "'";
    }
}

// The old text has to be parsed and checked before the file is opened for writing, otherwise a
// failed update would destroy what was there.
TEST_F(PluginRecordTest, ATextThatIsNotTheRecordRaisesAndIsLeftAlone) {
    for (const char* before :
         {"{\"plugininfo\":{\"name\":\"x\"}}", "this is not json at all", "[1,2,3,4,5,6]"}) {
        WriteWhole(File("plugininfo.dat"), before);
        EXPECT_THROW(TInstallation(Context, "Orders").IsPublicInfoFound(), platform::Exception) << before;
        EXPECT_EQ(Record(), before);
    }
    fs::remove(File("plugininfo.dat"));
    // A missing file raises, whereas a file that merely lacks the plugin gives a result with found
    // set to false.
    EXPECT_THROW(ReadPluginRecord(Context, "Orders"), platform::Exception);
}

TEST_F(PluginRecordTest, EscapedAndSingleBackslashesReadAsTheSamePath) {
    const std::string escaped =
        "{\"plugininfo\":[{\"name\":\"P\",\"P\":{\"webfiles\":[\"C:\\\\web\\\\HTML\\\\orders\"],"
        "\"rmqclients\":[],\"zantrostructures\":[]}}]}";
    // In the file this path has single backslashes, which strict JSON rejects because \w and \H
    // are no valid escapes. The reader has to accept it and arrive at the same path as from the
    // escaped form.
    const std::string single =
        "{\"plugininfo\":[{\"name\":\"P\",\"P\":{\"webfiles\":[\"C:\\web\\HTML\\orders\"],"
        "\"rmqclients\":[],\"zantrostructures\":[]}}]}";
    WriteWhole(File("plugininfo.dat"), escaped);
    const TPluginRecord a = ReadPluginRecord(Context, "p");
    // A UTF-8 mark, leading blanks and a trailing line end around the record must not disturb the
    // reading either.
    WriteWhole(File("plugininfo.dat"), "\xEF\xBB\xBF  " + single + "\r\n");
    const TPluginRecord b = ReadPluginRecord(Context, "p");
    ASSERT_TRUE(a.found);
    EXPECT_EQ(a.webfiles, (std::vector<std::string>{"C:\\web\\HTML\\orders"}));
    EXPECT_EQ(b.webfiles, a.webfiles);

    // An update keeps the other plugin's path and writes it escaped.
    Install("Q", {});
    EXPECT_NE(Record().find("\"webfiles\":[\"C:\\\\web\\\\HTML\\\\orders\"]"), std::string::npos) << Record();
    EXPECT_FALSE(ReadPluginRecord(Context, "nobody").found);
}

// No created folders are passed here, so the entry can only come from listing the folder named by
// the setting.
TEST_F(PluginRecordTest, ClientFoldersComeFromTheClientFolderSetting) {
    fs::create_directories(Dir() / "rmq/ClientA");
    Context.RmqClientFolder = Context.WorkingFolder + "rmq";
    Install("Orders", {});
    EXPECT_EQ(ReadPluginRecord(Context, "Orders").rmqclients,
              (std::vector<std::string>{Context.WorkingFolder + "rmq/ClientA"}));
}

TEST_F(PluginRecordTest, TheClientFoldersTheInstallationCreatedStayThePluginsOnAReinstall) {
    fs::create_directories(Dir() / "rmq/ClientA");
    Context.RmqClientFolder = Context.WorkingFolder + "rmq";
    // ClientA is both found below the setting's folder and passed as created, yet it is recorded
    // once. The folders found through the setting come first, followed by the remaining created
    // ones.
    Install("Orders", {}, {"/srv/vyk/OrderClient", Context.WorkingFolder + "rmq/ClientA"});
    EXPECT_EQ(ReadPluginRecord(Context, "Orders").rmqclients,
              (std::vector<std::string>{Context.WorkingFolder + "rmq/ClientA", "/srv/vyk/OrderClient"}));
    // A reinstall finds the folders in place and creates none: the record keeps the earlier ones.
    Context.RmqClientFolder.clear();
    // With the setting cleared, ClientA can only come from the earlier record. The new folder is
    // listed first and the earlier ones follow in their old order, although the plugin's name is
    // spelled differently this time.
    Install("orders", {}, {"/srv/vyk/NewClient"});
    EXPECT_EQ(ReadPluginRecord(Context, "Orders").rmqclients,
              (std::vector<std::string>{"/srv/vyk/NewClient", Context.WorkingFolder + "rmq/ClientA",
                                        "/srv/vyk/OrderClient"}));
}

}  // namespace
