// Release lookups of the main object, the fixed command words, the plain folder copy, the command-list
// file and the refusals of the install command that need no download.
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/VuVurizuruv18.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"
#include "installer/uInItApp.h"
#include "installer/uInstallation.h"
#include "installer/uPatchInstallation.h"
#include "platform/Json.h"
#include "tests/installer/InstallerTestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kReleases = {
    "Version 11.2/Release7",  "Version 11.3/Release1", "Version 11.3/Release2", "Version 11.3/Release3",
    "Version 11.3/Release10", "Version 11.3/Main",     "Version 11.4/Release1", "Version 11.4/Release2"};

class InstallLookupTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        Context.ReleaseList = kReleases;
        Context.VersionList = {"Version 11.2", "Version 11.3", "Version 11.4"};
        Context.PluginList = {"SamplePlugin"};
    }
    TMain main{Context};
};

struct IndexCase {
    const char* entry;
    int index;
};

TEST_F(InstallLookupTest, ReleasePositionIgnoresCase) {
    const IndexCase cases[] = {{"version 11.3/release2", 2},
                               {"VERSION 11.4/RELEASE2", 7},
                               {"Version 11.3/Release1", 1},
                               {"Version 11.3/Release", -1},
                               {"/", -1},
                               {"", -1}};
    for (const IndexCase& c : cases) EXPECT_EQ(main.findpatchindex(c.entry), c.index) << c.entry;
    EXPECT_EQ(TMain::findindex({"A", "b"}, "B"), 1);
    EXPECT_EQ(TMain::findindex({}, "B"), -1);
}

TEST_F(InstallLookupTest, LatestReleaseOfAVersionIsItsLastEntry) {
    const IndexCase cases[] = {{"Version 11.3", 5},
                               {"version 11.4", 7},
                               {"Version 11.2", 0},
                               {"Version 11.5", -1},
                               {"Version 11", -1}};
    for (const IndexCase& c : cases)
        EXPECT_EQ(main.findLatestPatchAccordingToVersion(c.entry), c.index) << c.entry;
}

TEST_F(InstallLookupTest, ReleaseNumberIsTheTextAfterRelease) {
    EXPECT_EQ(TMain::ExtractPatchNumber("Release12"), 12);
    EXPECT_EQ(TMain::ExtractPatchNumber("Release007"), 7);
    try {
        TMain::ExtractPatchNumber("Main");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "'' is not a valid integer value");
    }
    EXPECT_THROW(TMain::ExtractPatchNumber("ReleaseX"), std::exception);
}

TEST_F(InstallLookupTest, FixedCommandWordsMatchWholeAndIgnoringCase) {
    EXPECT_TRUE(main.SearchCommand("vuvurizuruv/help"));
    EXPECT_TRUE(main.SearchCommand("VuVurizuruv/LISTPATCH <version>"));
    EXPECT_TRUE(main.SearchCommand("VuVurizuruv/config"));
    EXPECT_FALSE(main.SearchCommand("VuVurizuruv/listpatch 11.3"));
    EXPECT_FALSE(main.SearchCommand("VuVurizuruv/help "));
    EXPECT_FALSE(main.SearchCommand("help"));
}

TEST_F(InstallLookupTest, FolderCopyTakesEveryFileAndSubFolder) {
    fs::create_directories(Dir() / "src" / "a" / "b");
    WriteWhole(File("src/top.bin"), std::string("\0\xff\r\n", 4));
    WriteWhole(File("src/a/b/deep.txt"), "deep");
    fs::create_directories(Dir() / "dst");
    WriteWhole(File("dst/top.bin"), "old");
    main.findfolder(File("src"), File("dst") + "\\\\");
    EXPECT_EQ(ReadWhole(File("dst/top.bin")), std::string("\0\xff\r\n", 4));
    EXPECT_EQ(ReadWhole(File("dst/a/b/deep.txt")), "deep");
}

TEST_F(InstallLookupTest, WebServerQuestionIsNotAskedWhenItDoesNotRun) {
    Input("n\nn\n");
    main.IIsStatus();
    EXPECT_EQ(Output(), "");
}

TEST_F(InstallLookupTest, DowngradeIsRefused) {
    Context.CurrentVersion = "Version 11.3";
    Context.CurrentRelease = "Release3";
    main.InstallCommand("install 11.3 Release1");
    EXPECT_EQ(Output(),
              "\nYou have applied Version 11.3/Release1\n already.\ndowngrade installation cannot be done\n");
    EXPECT_FALSE(fs::exists(Dir() / "appsetting.config"));
}

TEST_F(InstallLookupTest, CurrentReleaseAsTargetInstallsNothing) {
    Context.CurrentVersion = "Version 11.3";
    Context.CurrentRelease = "release3";
    main.InstallCommand("install 11.3 RELEASE3");
    EXPECT_EQ(Output(),
              "\nCurrently installed : Version 11.3/release3\n\nVersion 11.3/Release3 is already installed; "
              "nothing was done.\n");
    EXPECT_EQ(main.Config, nullptr);
}

TEST_F(InstallLookupTest, TwoItemsThatNameNoPluginAreUnrecognised) {
    main.InstallCommand("install SamplePlugin");  // a plugin name must be quoted
    EXPECT_EQ(Output(),
              "\nError: Unrecognized command. Type 'h' or 'help' for a list of available commands.\n");
}

// Lines that install nothing say what was not found, and the run is marked failed.
TEST_F(InstallLookupTest, LinesThatInstallNothingSayWhy) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"Install 11.3 Release2",
         "\"Install 11.3 Release2\" is no install command: the word install is written in lower case; "
         "nothing is installed."},
        {"install 11.9 Release1", "Version 11.9 is not in the repository; nothing is installed."},
        {"install 11.3 Release99",
         "Release99 is not a release of Version 11.3 in the repository; nothing is "
         "installed."},
        {"install", "The install command names no version and release; nothing is installed."},
    };
    for (const auto& c : cases) {
        Input("");
        ResetRunOutcome(Context);
        main.InstallCommand(c.line);
        EXPECT_EQ(Output(), std::string("\nError: ") + c.message + "\n") << c.line;
        EXPECT_EQ(RunExitStatus(Context), 1) << c.line;
    }
}

TEST_F(InstallLookupTest, CommandListFileNameIsTakenAfterTheFirstBlank) {
    WriteWhole(File("my list.txt"), "\xEF\xBB\xBFinstall 11.3 Release2\r\ninstall 11.3 Release3 crm\r\n");
    bool found = false;
    std::vector<std::string> lines = main.ReadCommandListFile("bulkinstall  \"my list.txt\" ", found);
    EXPECT_TRUE(found);
    EXPECT_EQ(lines, (std::vector<std::string>{"install 11.3 Release2", "install 11.3 Release3 crm"}));

    lines = main.ReadCommandListFile("bulkinstall none.txt", found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(Output().find("Error: File not found none.txt\n"), std::string::npos) << Output();

    Input("");
    lines = main.ReadCommandListFile("bulkinstall", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(Output(), "Invalid command. Filename not found.\nError: File not found bulkinstall\n");
}

TEST_F(InstallLookupTest, BulkInstallRestoresTheActiveConnectionAndClosesEachLine) {
    std::string settings;
    for (const char* key :
         {"runwebcodepath", "devwebcodepath", "runscriptpath", "devscriptpath", "tolviconnectpath",
          "vykapipath", "vykscriptpath", "vykservicepath", "apparchitecture", "Access_Token"})
        settings += "\"" + std::string(key) + "\":\"\",";
    settings += "\"currentversionname\":\"Version 11.3\",\"currentpatchname\":\"Release3\"}";
    WriteWhole(File("appsetting.config"),
               "{\"activeapp\":\"crm\",\"appsettings\":{\"crm\":{\"projectname\":\"crm\"," + settings +
                   ",\"other\":{\"projectname\":\"other\"," + settings + "}}\r\n");
    Context.ActiveApp = "crm";
    Input(std::string(20, '\n'));
    WriteWhole(File("list.txt"), "install 11.3 Release1 Other\ninstall 11.3 Release2\nlist versions\n");
    main.BulkInstallCommand("bulkinstall list.txt");
    EXPECT_EQ(Context.ActiveApp, "crm");
    EXPECT_EQ(Context.ProjectName, "crm");
    EXPECT_FALSE(main.BulkInstall);
    const std::string out = Output();
    const char* order[] = {
        "Current active connection :other\n",
        "\nYou have applied Version 11.3/Release1\n already.\ndowngrade installation cannot be done\n",
        "Current active connection :crm\n",
        "** Install command 1 completed.\n \n",
        "\nYou have applied Version 11.3/Release2\n already.\n",
        "** Install command 2 completed.\n \n",
        "** Install command 3 completed.\n \n",
        "Current active connection :crm\n"};
    size_t at = 0;
    for (const char* o : order) {
        at = out.find(o, at);
        ASSERT_NE(at, std::string::npos) << o << "\n" << out;
    }
    EXPECT_EQ(platform::TJSONValue::parse(ReadWhole(File("appsetting.config")))["activeapp"], "crm");
}

}  // namespace
