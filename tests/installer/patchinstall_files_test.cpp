// The release file copy: byte-for-byte copies, configuration files set aside in manual-action folders
// with their instructions, scripts run right after they are copied, and the emptying of the developer
// studio web folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/installer/PipelineTestSupport.h"

namespace {

namespace fs = std::filesystem;
using pipelinetest::Events;
using pipelinetest::PipelineTest;

class FileCopyTest : public PipelineTest {
protected:
    std::string Src(const std::string& relative, const std::string& bytes) {
        const fs::path p = Dir() / "src" / relative;
        fs::create_directories(p.parent_path());
        WriteWhole(p.string(), bytes);
        return p.string();
    }
};

struct ManualCase {
    const char* source;  // below the source folder
    bool manual;
};

// Which configuration files are set aside: web.config outside the VYK tree, appsettings.json inside it.
TEST_F(FileCopyTest, ConfigurationFilesGoToTheManualActionFolderByTreeAndName) {
    const ManualCase cases[] = {
        {"ZantroWeb/Webcodes/web.config", true},
        {"ZantroWeb/Webcodes/Web.Config", true},
        {"ZantroWeb/Webcodes/appsettings.json", false},
        {"ZantroVYK/VYKAPI/appsettings.json", true},
        {"zantrovyk/VYKServices/Worker/AppSettings.JSON", true},
        {"ZantroVYK/VYKAPI/web.config", false},
        {"ZantroWeb/Webcodes/web.config.bak", false},
    };
    P().ReleaseEntry = "Version 11.3/Release12";
    for (const ManualCase& c : cases) {
        P().Instructions.clear();
        const std::string target = Folder("target");
        const std::string name = fs::path(c.source).filename().string();
        WriteWhole(target + "/" + name, "the application's own");
        const std::string source = Src(c.source, std::string("release copy\0\r\n", 15));
        P().ReadFile(source, target + "\\" + name);
        const std::string manual = target + "/ManualActionRequired/Version 11.3/Release12/" + name;
        if (c.manual) {
            EXPECT_EQ(ReadWhole(target + "/" + name), "the application's own") << c.source;
            EXPECT_EQ(ReadWhole(manual), std::string("release copy\0\r\n", 15)) << c.source;
            ASSERT_EQ(P().Instructions.size(), 2u) << c.source;
            const std::string lower = platform::LowerCase(name);
            EXPECT_EQ(P().Instructions[0], "The Version 11.3/Release12 includes " + lower +
                                               " changes and they must be applied manually.");
            EXPECT_EQ(P().Instructions[1], lower + " can be found at " + target +
                                               "/ManualActionRequired/Version 11.3/Release12/" + name + ".");
        } else {
            EXPECT_EQ(ReadWhole(target + "/" + name), std::string("release copy\0\r\n", 15)) << c.source;
            EXPECT_FALSE(fs::exists(manual)) << c.source;
            EXPECT_TRUE(P().Instructions.empty()) << c.source;
        }
        fs::remove_all(Dir() / "target");
        fs::remove_all(Dir() / "src");
    }
}

TEST_F(FileCopyTest, ManualActionFolderIsAnnouncedAndThePlacingLineShowsTheFile) {
    P().ReleaseEntry = "Version 11.3/Release12";
    const std::string target = Folder("t");
    P().ReadFile(Src("ZantroWeb/Webcodes/web.config", "<configuration/>"), target + "\\web.config");
    const std::string folder = target + "/ManualActionRequired/Version 11.3/Release12";
    EXPECT_NE(Output().find("  -" + folder + " created.\n   - Placing file web.config in ..." + folder +
                            "/web.config\n"),
              std::string::npos)
        << Output();
}

TEST_F(FileCopyTest, ReleaseEntryCannotLeadTheManualFolderOutOfTheTarget) {
    P().ReleaseEntry = "Version 11.3/../../../escape";
    const std::string target = Folder("deep/a/b/t");
    P().ReadFile(Src("ZantroWeb/Webcodes/web.config", "x"), target + "\\web.config");
    EXPECT_FALSE(fs::exists(Dir() / "deep" / "escape"));
    EXPECT_FALSE(fs::exists(Dir() / "escape"));
    EXPECT_FALSE(fs::exists(target + "/web.config"));
    EXPECT_NE(Output().find("Error: "), std::string::npos);
    EXPECT_EQ(P().Failures.Count(), 1);
}

TEST_F(FileCopyTest, LongDestinationIsShortenedToItsLastNinetyCharacters) {
    const std::string target = Folder(std::string(60, 'a') + "/" + std::string(50, 'b'));
    P().ReadFile(Src("x/index.html", "<html/>"), target + "\\index.html");
    const std::string shown = target + "/index.html";  // in this file system's form
    const std::string tail = shown.substr(shown.size() - 90);
    EXPECT_NE(Output().find("   - Placing file index.html in ......" + tail + "\n"), std::string::npos)
        << Output();
}

TEST_F(FileCopyTest, PlacingLineShowsThePathAfterTheReleasesFolder) {
    const std::string target = Folder("x/ZantroReleases/Version 11.3/Release1/out");
    P().ReadFile(Src("x/a.txt", "a"), target + "\\\\a.txt");
    EXPECT_NE(Output().find("   - Placing file a.txt in .../Version 11.3/Release1/out/a.txt\n"),
              std::string::npos)
        << Output();
}

TEST_F(FileCopyTest, CopiesAreByteForByte) {
    const std::string bin = pipelinetest::FixturePath("Version 11.3/Release1/ZantroVYK/VYKAPI/VYKApi.bin");
    const std::string target = Folder("api");
    P().FindFile(fs::path(bin).parent_path().string(), target);
    EXPECT_EQ(ReadWhole(target + "/VYKApi.bin"), ReadWhole(bin));
    EXPECT_EQ(P().Failures.Count(), 0);
}

// A script is run right after it is copied, before the next file is copied; sub-folders come after the
// files of their folder, and listings go by name ignoring case.
TEST_F(FileCopyTest, ScriptsRunRightAfterTheirCopyInListingOrder) {
    Src("b_second.SQL", "second");
    Src("A_first.sql", "first");
    Src("c_after.txt", "text");
    Src("sub/inner.sql", "inner");
    const std::string target = Folder("dst");
    std::vector<std::string> seen;
    Events().probe = [&](const std::string& statement) {
        seen.push_back(statement + (fs::exists(target + "/c_after.txt") ? "+txt" : "") +
                       (fs::exists(target + "/sub/inner.sql") ? "+sub" : ""));
    };
    P().FindFile((Dir() / "src").string(), target);
    EXPECT_EQ(Events().Only("run:"), (std::vector<std::string>{"first", "second", "inner"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "inner+txt+sub"}));
    EXPECT_EQ(connects, 3);  // the application is connected afresh for each script
}

TEST_F(FileCopyTest, FolderWithOnlySubFoldersCreatesAndWalksEach) {
    Src("one/a.txt", "a");
    Src("two/deeper/b.txt", "b");
    const std::string target = Folder("dst");
    P().FindFile((Dir() / "src").string(), target + "\\\\");
    EXPECT_EQ(ReadWhole(target + "/one/a.txt"), "a");
    EXPECT_EQ(ReadWhole(target + "/two/deeper/b.txt"), "b");
}

TEST_F(FileCopyTest, MissingSourceFolderIsReportedAndTheOperatorPressesEnter) {
    P().FindFile((Dir() / "nothing").string(), Folder("dst"));
    EXPECT_NE(Output().find("Error: Directory not found: "), std::string::npos) << Output();
    EXPECT_EQ(P().Failures.Count(), 1);
}

TEST_F(FileCopyTest, ScriptWhoseCopyFailedIsNotRun) {
    Src("01.sql", "new script");
    const std::string target = Folder("dst");
    // An old script of that name stays at the target; a folder in the way makes the copy fail.
    fs::create_directories(target + "/01.sql");
    P().FindFile((Dir() / "src").string(), target);
    EXPECT_TRUE(Events().Only("run:").empty());
    EXPECT_NE(Output().find("Error: "), std::string::npos) << Output();
    EXPECT_EQ(P().Failures.Count(), 1);
}

TEST_F(FileCopyTest, ClearingKeepsConfigurationFilesAndManualActionFolders) {
    const std::string dev = Folder("devweb");
    WriteWhole(dev + "/index.html", "old");
    WriteWhole(dev + "/web.config", "own");
    WriteWhole(dev + "/APPSETTINGS.json", "own");
    fs::create_directories(dev + "/scripts/lib");
    WriteWhole(dev + "/scripts/lib/a.js", "old");
    fs::create_directories(dev + "/Areas");
    WriteWhole(dev + "/Areas/Web.config", "own");
    WriteWhole(dev + "/Areas/view.html", "old");
    fs::create_directories(dev + "/ManualActionRequired/Version 11.3/Release1");
    WriteWhole(dev + "/ManualActionRequired/Version 11.3/Release1/web.config", "kept");
    fs::create_directory_symlink(Folder("outside"), dev + "/link");
    WriteWhole(Dir().string() + "/outside/precious.txt", "keep");

    EXPECT_TRUE(P().ClearDirectoryContents(dev));
    EXPECT_FALSE(fs::exists(dev + "/index.html"));
    EXPECT_FALSE(fs::exists(dev + "/scripts"));
    EXPECT_FALSE(fs::exists(dev + "/Areas/view.html"));
    EXPECT_FALSE(fs::exists(dev + "/link"));
    EXPECT_EQ(ReadWhole(dev + "/web.config"), "own");
    EXPECT_EQ(ReadWhole(dev + "/APPSETTINGS.json"), "own");
    EXPECT_EQ(ReadWhole(dev + "/Areas/Web.config"), "own");
    EXPECT_EQ(ReadWhole(dev + "/ManualActionRequired/Version 11.3/Release1/web.config"), "kept");
    EXPECT_EQ(ReadWhole(Dir().string() + "/outside/precious.txt"), "keep");
}

TEST_F(FileCopyTest, ClearingAMissingFolderRaises) {
    const std::string missing = (Dir() / "none").string();
    try {
        P().ClearDirectoryContents(missing);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Directory not found: " + missing);
    }
}

TEST_F(FileCopyTest, ClearingFailureDeepInTheTreeReportsAtEveryLevel) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
    const std::string dev = Folder("devweb");
    fs::create_directories(dev + "/a/b");
    WriteWhole(dev + "/a/b/locked.html", "x");
    fs::permissions(dev + "/a/b", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(P().ClearDirectoryContents(dev));
    fs::permissions(dev + "/a/b", fs::perms::owner_all);
    const std::string out = Output();
    EXPECT_NE(out.find("Error: Failed to delete file: "), std::string::npos) << out;
    EXPECT_NE(out.find("Error: Failed to clear subdirectory: " + dev + "\\a\\b"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: Failed to clear subdirectory: " + dev + "\\a\n"), std::string::npos) << out;
}

}  // namespace
