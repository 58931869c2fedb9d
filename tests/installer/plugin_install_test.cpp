// Plugin installation without a server: the web files mirrored below QoPlugins byte for byte, the routing
// of the structure files, the message-queue client files and the two text helpers of the client step.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "installer/InstallContext.h"
#include "installer/uDbConnect.h"
#include "installer/uImportStructures.h"
#include "installer/uInstallRMQClients.h"
#include "installer/uInstallation.h"
#include "platform/ScopeExit.h"
#include "tests/installer/InstallerTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Turns a folder into a map from relative path to content, so two trees can be compared with one
// equality check. Folders are entered as "<dir>", which makes a lost empty folder visible. A root
// that does not exist gives an empty map, the same as an empty folder.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] =
            entry.is_regular_file() ? ReadWhole(entry.path().string()) : std::string("<dir>");
    return files;
}

// Holds each byte value once, including zero, line feed and carriage return, then a UTF-8 mark in
// the middle and an ending without a line break: 256 + 3 + 11 = 270 bytes. A copy that goes
// through text conversion or stops at a zero byte would change it.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes + "\xEF\xBB\xBF" + "no line end";
}

class PluginInstallTest : public InstallerTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the download folder is derived from the working
        // folder it provides.
        InstallerTest::SetUp();
        Context.DownloadFolder = Context.WorkingFolder + "ZantroReleases/";
        // Supplies blank lines in advance for steps that wait for the user.
        Input(std::string(20, '\n'));
    }
    // plugin_ is read on every call, so a test that assigns another name moves both this path and
    // Put to the new plugin's folder.
    fs::path Plugin(const std::string& relative = "") const {
        return fs::path(Context.DownloadFolder) / plugin_ / relative;
    }
    // Creates the parent folders first, so a test can name a file at any depth without preparing
    // the tree.
    void Put(const std::string& relative, const std::string& bytes) const {
        fs::create_directories(Plugin(relative).parent_path());
        WriteWhole(Plugin(relative).string(), bytes);
    }
    std::string plugin_ = "Orders";  // the plugin installed
};

TEST_F(PluginInstallTest, WebFilesMirrorTheWholeTreeByteForByte) {
    Put("Webfiles/orders.html", "\xEF\xBB\xBF<html>caf\xC3\xA9</html>");  // UTF-8 with a mark: kept as it is
    Put("Webfiles/img/logo.bin", AllBytes());
    Put("Scripts/01.sql", "select 1");
    // An empty folder has no file that would cause it to be made, so it has to be mirrored in its
    // own right.
    fs::create_directories(Plugin("Empty/Inner"));
    // Settings hold doubled backslashes; the targets have single separators.
    Context.RunWebCodePath = Context.WorkingFolder + "web\\\\run\\\\";
    TInstallation(Context, plugin_).InstallPlugin();
    const fs::path target = Dir() / "web/run/QoPlugins/Orders";
    EXPECT_EQ(TreeOf(target), TreeOf(Plugin())) << Output();
    // Compared with the generated bytes and not only with the source file, so a source that was
    // already written wrongly would be noticed too.
    EXPECT_EQ(ReadWhole((target / "Webfiles/img/logo.bin").string()), AllBytes());
    EXPECT_TRUE(fs::is_directory(target / "Empty/Inner"));
    const std::string out = Output();
    // Position 0 in rfind makes this a check of how the output begins, including its blank lines.
    EXPECT_EQ(out.rfind("\n2. Starting Plugin Installation:\n  - Installing Webfiles:\n   - Copying files to "
                        "corresponding webfolders from the local plugin directory.\n\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("   - Placing file logo.bin in /Orders/Webfiles/img/logo.bin\n"), std::string::npos)
        << out;
    // Files of a folder before its sub-folders, folders in name order.
    EXPECT_LT(out.find("01.sql"), out.find("orders.html"));
    EXPECT_LT(out.find("orders.html"), out.find("logo.bin"));  // Webfiles' own file before Webfiles/img
}

// The shown path is 8 + 101 + 6 = 115 characters long. Its last 80 are "/f.txt" (6), the fifty
// b's, a slash and 23 of the a's, so the cut falls in the middle of a folder name and is marked by
// three dots. The web folder is given without a trailing separator here, which must work as well
// as the form with one.
TEST_F(PluginInstallTest, LongTargetPathsAreShownByTheirLastEightyCharacters) {
    const std::string deep = std::string(50, 'a') + "/" + std::string(50, 'b');
    Put(deep + "/f.txt", "x");
    Context.RunWebCodePath = Context.WorkingFolder + "web";
    TInstallation(Context, plugin_).InstallPlugin();
    const std::string shown = "/Orders/" + deep + "/f.txt";
    ASSERT_GT(shown.size(), 80u);
    EXPECT_NE(Output().find("   - Placing file f.txt in ..." + shown.substr(shown.size() - 80) + "\n"),
              std::string::npos)
        << Output();
}

TEST_F(PluginInstallTest, AnUnsetWebFolderOrABadPluginNameCopiesNothing) {
    Put("Webfiles/a.txt", "x");
    TInstallation(Context, plugin_).InstallPlugin();
    EXPECT_NE(Output().find("Error: The run web-code path is not set\n"), std::string::npos) << Output();
    // With an empty web folder the target would become a path at the root of the file system, so
    // the installation must stop before it builds one.
    EXPECT_FALSE(fs::exists("/QoPlugins/Orders"));

    Input("\n");
    Context.RunWebCodePath = Context.WorkingFolder + "web";
    // Used as a path, this name would climb out of QoPlugins. It is refused before anything is
    // created, so even the QoPlugins folder itself must be absent afterwards.
    TInstallation(Context, "../Orders").InstallPlugin();
    EXPECT_NE(Output().find("Error: The plugin name \"../Orders\" is not a folder name"), std::string::npos)
        << Output();
    EXPECT_FALSE(fs::exists(Dir() / "web/QoPlugins"));
}

TEST_F(PluginInstallTest, StructureFilesOneLevelDownAreRoutedByExactExtension) {
    Put("Structures/top.trn", "<top/>");                 // directly in Structures: not imported
    Put("Structures/Defs/archive/deep.trn", "<deep/>");  // two levels down: not imported
    Put("Structures/Defs/entry.trn", "<entry/>");        // the form builder's
    Put("Structures/Defs/form.CDS", "<x/>");             // not ".cds": the structure import passes it over
    Put("Structures/Defs/plg_status.cds", "<DATAPACKET/>");  // the data-set import's
    // The object is kept in a variable because its lists of imported structures and failures are
    // read after the run.
    TInstallation installation(Context, plugin_);
    installation.InstallZantroStructures();
    const std::string out = Output();
    EXPECT_NE(out.find("entry.trn not imported: the form definition builder is not available"),
              std::string::npos)
        << out;
    // Files at the wrong depth are passed over silently: they must not be mentioned at all, not
    // even as skipped.
    EXPECT_EQ(out.find("top.trn"), std::string::npos) << out;
    EXPECT_EQ(out.find("deep.trn"), std::string::npos) << out;
    EXPECT_NE(out.find("form.CDS not imported: the definition import engine is not available"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("into form table"), std::string::npos) << out;
    EXPECT_NE(out.find("   - Errorwhile inserting into plg_status table "), std::string::npos) << out;
    // A definition counts as imported only when something took it. Without a builder or an import
    // engine the list stays empty, and so the plugin's record would not claim the definition.
    EXPECT_EQ(installation.ImportedStructures.Count(), 0);
    EXPECT_EQ(installation.Failures.Count(), 1);  // the data set; a builder that is not there is no failure
}

// The record of a plugin names the definitions of its own installation only: its uninstall removes them.
// One without structures names none, whatever an installation before it in the same run imported.
TEST_F(PluginInstallTest, APluginWithoutStructuresRecordsNoneOfAnEarlierInstallationsDefinitions) {
    // Takes any definition and does nothing with it, which is enough for entry.trn to count as
    // imported.
    class AcceptingForm : public IFormDefinitionBuilder {
    public:
        void WriteTStructDef(const std::string&, const std::string&) override {}
    };
    // The services are one shared object reached by reference, so a changed factory would carry
    // over into later tests. A copy is kept and put back when the scope ends, which also covers
    // the early return of a failed ASSERT.
    const TStructureImportServices saved = StructureImportServices();
    const platform::ScopeExit restore([&] { StructureImportServices() = saved; });
    StructureImportServices().NewFormBuilder = [](TQoProvider*) { return std::make_unique<AcceptingForm>(); };
    Put("Structures/Defs/entry.trn", "<entry/>");
    EXPECT_EQ(RunPluginDatabaseSteps(Context, plugin_), 0) << Output();
    EXPECT_EQ(ReadPluginRecord(Context, "Orders").zantrostructures, std::vector<std::string>{"entry.trn"});

    // The second plugin is installed in the same process with the accepting builder still in
    // place, so a list shared between installations would show up as entry.trn in Billing's
    // record.
    plugin_ = "Billing";
    fs::create_directories(Plugin());
    EXPECT_EQ(RunPluginDatabaseSteps(Context, plugin_), 0) << Output();
    const TPluginRecord billing = ReadPluginRecord(Context, "Billing");
    ASSERT_TRUE(billing.found);
    EXPECT_TRUE(billing.zantrostructures.empty());
    EXPECT_EQ(ReadPluginRecord(Context, "Orders").zantrostructures, std::vector<std::string>{"entry.trn"});
}

TEST_F(PluginInstallTest, NoStructuresNoScriptsNoClients) {
    // The plugin folder exists but is empty, so each step finds nothing and has to say so instead
    // of failing.
    fs::create_directories(Plugin());
    TInstallation inst(Context, plugin_);
    inst.InstallZantroStructures();
    inst.ExecuteDBScripts();
    inst.InstallRMQClient();
    const std::string out = Output();
    EXPECT_NE(
        out.find("  - Importing Zantro Structures:\n   - Finding form and report-related structure files "
                 "for import.\n\n\n\n    -No files available to process.\n\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("\n  - Installing RMQClients file:\n   - Finding RMQ client files to move to their "
                       "corresponding directory.\n\n    -No files available to process.\n"),
              std::string::npos)
        << out;
}

TEST_F(PluginInstallTest, ClientFoldersGoBelowTheServiceFolderDeeperFilesFirst) {
    // Only folders directly below VYK Services are clients. This loose file must not be copied,
    // and it is missing from the expected tree for that reason.
    Put("VYK Services/readme.txt", "not a client");
    Put("VYK Services/ClientA/run.cmd", "@echo off\r\n");
    Put("VYK Services/ClientA/bin/x.txt", AllBytes());
    fs::create_directories(Plugin("VYK Services/ClientB/empty"));
    Context.VykServicePath = Context.WorkingFolder + "vyk\\\\services\\\\";
    // Since ClientB is there already, it still receives its files and sub-folders but is left out
    // of the created list. That list ends up in the plugin's record, which must not claim a folder
    // the installation did not make.
    fs::create_directories(Dir() / "vyk/services/ClientB");  // there before: not the installation's
    std::vector<std::string> created;
    TInstallRMQClients(Context, plugin_).InstallRMQClients(created);
    const fs::path target = Dir() / "vyk/services";
    EXPECT_EQ(created, std::vector<std::string>{(target / "ClientA").string()});
    const std::map<std::string, std::string> expected{{"ClientA", "<dir>"},
                                                      {"ClientA/bin", "<dir>"},
                                                      {"ClientA/bin/x.txt", AllBytes()},
                                                      {"ClientA/run.cmd", "@echo off\r\n"},
                                                      {"ClientB", "<dir>"},
                                                      {"ClientB/empty", "<dir>"}};
    EXPECT_EQ(TreeOf(target), expected) << Output();
    const std::string out = Output();
    // The order is the reverse of the web files: here the content of bin is placed before the
    // files of the client folder itself.
    EXPECT_LT(out.find("x.txt"), out.find("run.cmd")) << out;
    // The display path is the target from its fifth separator on.
    const std::string runTarget = (target / "ClientA/run.cmd").string();
    // The depth of the working folder is not fixed, so the expected text is computed with the same
    // helper. The check after it requires a tail that is not empty, as otherwise the output would
    // be searched for the dots alone.
    const std::string tail = TInstallRMQClients::PathTailFromFifthSeparator(runTarget);
    ASSERT_FALSE(tail.empty());
    EXPECT_NE(out.find("   - Placing file run.cmd in ..." + tail + "\n"), std::string::npos) << out;
}

TEST_F(PluginInstallTest, AnUnsetServiceFolderIsReported) {
    Put("VYK Services/ClientA/run.cmd", "x");
    TInstallation(Context, plugin_).InstallRMQClient();
    EXPECT_NE(Output().find("Error from installation: The VYK service path is not set\n"), std::string::npos)
        << Output();
}

struct TextCase {
    const char* input;
    const char* expected;
};

// GoogleTest finds this function through the namespace of the type and uses it in its messages.
// Without it the two pointers would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << "'" << c.input << "'";
}

class RemoveLastSegmentTest : public ::testing::TestWithParam<TextCase> {};

// The text is kept up to and including its second-to-last slash. With one slash nothing remains,
// and without any the text is returned unchanged.
TEST_P(RemoveLastSegmentTest, CutsTheLastSegment) {
    EXPECT_EQ(TInstallRMQClients::RemoveLastSegmentFromURL(GetParam().input), GetParam().expected);
}

// "a/b/c/" has slashes at 1, 3 and 5, so it is cut after 3 and gives "a/b/". "a/b/c" has them at 1
// and 3 and gives "a/", losing two names. A caller that wants to drop just one segment therefore
// has to pass a trailing slash.
INSTANTIATE_TEST_SUITE_P(
    Urls, RemoveLastSegmentTest,
    ::testing::Values(TextCase{"a/b/c/", "a/b/"}, TextCase{"a/b/c", "a/"}, TextCase{"abc", "abc"},
                      TextCase{"", ""}, TextCase{"a/b", ""}, TextCase{"/", ""}, TextCase{"a//", "a/"},
                      TextCase{"https://host/repos/o/r/contents/", "https://host/repos/o/r/"}));

class PathTailTest : public ::testing::TestWithParam<TextCase> {};

// Separators are counted from the second character on, with both slash kinds accepted, and the
// result begins with the fifth one. Fewer than five give an empty text.
TEST_P(PathTailTest, StartsAtTheFifthSeparator) {
    EXPECT_EQ(TInstallRMQClients::PathTailFromFifthSeparator(GetParam().input), GetParam().expected);
}

// In the first path the separators follow C:, Qo, Vyk, Services and ClientA, so the tail starts
// before bin. In the "/srv" path the leading slash is not counted, which moves the fifth separator
// to the one before x.txt.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathTailTest,
    ::testing::Values(TextCase{"C:\\Qo\\Vyk\\Services\\ClientA\\bin\\x.txt", "\\bin\\x.txt"},
                      TextCase{"C:\\a\\b\\c\\d", ""},                    // four separators
                      TextCase{"C:\\a\\b\\c\\d\\", "\\"},                // the fifth is the last character
                      TextCase{"\\a\\b\\c\\d\\e", ""},                   // the first character does not count
                      TextCase{"\\\\srv\\share\\a\\b\\c\\d", "\\c\\d"},  // the second character counts
                      TextCase{"/srv/app/vyk/ClientA/bin/x.txt", "/x.txt"},  // the file system's form
                      TextCase{"", ""}, TextCase{"x", ""}));

}  // namespace

namespace {

class PluginRoadTest : public PluginInstallTest {};

// Without a hook the connection set-up runs the plugin's own steps; each failure is reported and the road
// still ends with its completion line and the record.
TEST_F(PluginRoadTest, TheDatabaseStepsRunInOrderAndRecordThePlugin) {
    Put("Structures/Defs/entry.trn", "<entry/>");
    Put("VYK Services/ClientA/run.cmd", "x");
    Context.VykServicePath = Context.WorkingFolder + "vyk";
    // A null hook makes the connection set-up fall back to the plugin's own database steps, which
    // are what this test is about.
    Context.PluginDatabaseSteps = nullptr;
    EXPECT_EQ(TDbConnect(Context).installOperation(plugin_), 0);
    const std::string out = Output();
    const std::size_t structures = out.find("  - Importing Zantro Structures:");
    const std::size_t scripts = out.find("  - Executing DB Scripts:");
    const std::size_t clients = out.find("  - Installing RMQClients file:");
    const std::size_t done = out.find("\nPlugin Installation Completed Successfully!\n\n");
    // A text that is not found has the largest possible position. The rising chain together with
    // the final check on the completion line therefore also proves that every heading is present.
    EXPECT_LT(structures, scripts) << out;
    EXPECT_LT(scripts, clients) << out;
    EXPECT_LT(clients, done) << out;
    ASSERT_NE(done, std::string::npos) << out;
    EXPECT_EQ(ReadWhole(File("vyk/ClientA/run.cmd")), "x");
    // The plugin was installed as "Orders" and is looked up as "orders": names in the record are
    // matched without regard to case.
    EXPECT_TRUE(ReadPluginRecord(Context, "orders").found);
}

}  // namespace
