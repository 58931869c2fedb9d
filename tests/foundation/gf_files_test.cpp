#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("gf_files_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        base_ = dir_.string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Make(const std::string& rel, const std::string& content = "x") {
        const fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << content;
        return p.string();
    }
    fs::path dir_;
    std::string base_;
};

TEST_F(FilesTest, EmptyFoldersAndThumbnails) {
    TGeneralFunctions gf;
    const std::string thumbs = Make("only/Thumbs.db");
    EXPECT_TRUE(gf.IsDirectoryEmpty(base_ + "/only"));
    EXPECT_FALSE(fs::exists(thumbs));
    Make("full/a.txt");
    EXPECT_FALSE(gf.IsDirectoryEmpty(base_ + "/full"));
}

TEST_F(FilesTest, DeleteDirectoriesClimbsWhileEmpty) {
    TGeneralFunctions gf;
    fs::create_directories(dir_ / "a/b/c");
    Make("a/b/other.txt");
    Make("keep.txt");  // stops the climb at the test folder
    gf.DeleteDirectories(base_ + "\\a\\b\\c\\");
    EXPECT_FALSE(fs::exists(dir_ / "a/b/c"));
    EXPECT_TRUE(fs::exists(dir_ / "a/b"));
    fs::remove(dir_ / "a/b/other.txt");
    gf.DeleteDirectories(base_ + "/a/b");
    EXPECT_FALSE(fs::exists(dir_ / "a"));
    EXPECT_TRUE(fs::exists(dir_ / "keep.txt"));
}

TEST_F(FilesTest, ReadOnlyFlags) {
    TGeneralFunctions gf;
    EXPECT_TRUE(gf.FileIsReadOnly(base_ + "/missing.txt"));
    EXPECT_FALSE(gf.RemoveReadOnly(base_ + "/missing.txt"));
    const std::string f = Make("ro.txt");
    EXPECT_FALSE(gf.FileIsReadOnly(f));
    EXPECT_TRUE(gf.RemoveReadOnly(f));
    ::chmod(f.c_str(), 0444);
    EXPECT_TRUE(gf.FileIsReadOnly(f));
    EXPECT_TRUE(gf.RemoveReadOnly(f));
    EXPECT_FALSE(gf.FileIsReadOnly(f));
}

TEST_F(FilesTest, DeleteReadOnlyFileLeavesWritableFilesAlone) {
    TGeneralFunctions gf;
    std::vector<std::string> trace;
    gf.DoDebug->Msg = [&](const std::string& s) { trace.push_back(s); };
    const std::string writable = Make("w.txt");
    gf.DeleteReadOnlyFile(writable);
    EXPECT_TRUE(fs::exists(writable));
    EXPECT_TRUE(trace.empty());
    const std::string ro = Make("r.txt");
    ::chmod(ro.c_str(), 0444);
    gf.DeleteReadOnlyFile(ro);
    EXPECT_FALSE(fs::exists(ro));
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[2], "File has been deleted successfully.");
    trace.clear();
    gf.DoDebug->Qop_logfname = base_ + "/err.log";
    gf.DeleteReadOnlyFile(base_ + "/missing.txt");
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[2], "Error while deleting file " + base_ + "/missing.txt");
    const std::string log = platform::ReadFileBytes(base_ + "/err.log");
    EXPECT_NE(log.find("uGeneralFunction\\DeleteReadOnlyFile - Error : "), std::string::npos);
}

TEST_F(FilesTest, SizesAndPatternDeletes) {
    TGeneralFunctions gf;
    Make("s/a.txt", "12345");
    Make("s/b.txt", "123");
    Make("s/c.dat", "1");
    EXPECT_EQ(gf.FileSize(base_ + "/s/*.txt"), 8);
    EXPECT_EQ(gf.FileSize(base_ + "/s"), 9);
    gf.DeleteFilesFromFolder(base_ + "/s/*.txt");
    EXPECT_FALSE(fs::exists(dir_ / "s/a.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "s/c.dat"));
    gf.StartPath = base_ + "\\";
    gf.AppName = "app";
    Make("Structures/app/x.res");
    Make("Structures/app/y.cls");
    Make("Structures/app/z.xml");
    gf.DeleteStructureResource();
    EXPECT_FALSE(fs::exists(dir_ / "Structures/app/x.res"));
    EXPECT_FALSE(fs::exists(dir_ / "Structures/app/y.cls"));
    EXPECT_TRUE(fs::exists(dir_ / "Structures/app/z.xml"));
}

TEST_F(FilesTest, SortedFileListOldestFirst) {
    TGeneralFunctions gf;
    const auto now = fs::file_time_type::clock::now();
    const std::pair<const char*, int> files[] = {{"ten.xml", 10}, {"nine.xml", 9}, {"eleven.xml", 11}};
    for (const auto& [name, hour] : files) {
        const std::string p = Make(std::string("in/") + name);
        fs::last_write_time(p, now - std::chrono::hours(24 - hour));
    }
    Make("in/other.txt");
    platform::TStringList fl;
    fl.Add("stale");
    gf.GetSortedFileList(fl, base_ + "/in/*.xml");
    ASSERT_EQ(fl.Count(), 3);
    EXPECT_EQ(fl[0], "nine.xml");
    EXPECT_EQ(fl[1], "ten.xml");
    EXPECT_EQ(fl[2], "eleven.xml");
}

TEST_F(FilesTest, FilesInUseAndShellOpen) {
    TGeneralFunctions gf;
    EXPECT_FALSE(gf.IsFileInUse(base_ + "/missing.txt"));
    EXPECT_FALSE(gf.IsFileInUse(Make("free.txt")));
    EXPECT_FALSE(gf.ShellExecute_WithInfo(base_ + "/missing.txt"));
    EXPECT_TRUE(gf.ShellExecute_WithInfo(Make("doc.txt")));
}

TEST_F(FilesTest, VersionTextNeedsTheFileInTheCurrentFolder) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetVersion(base_ + "/no-such-program-file-here.exe"), "");
}

TEST(Machine, NamesAndAddresses) {
    TGeneralFunctions gf;
    EXPECT_FALSE(gf.GetLocalSystemName().empty());
    EXPECT_FALSE(gf.GetUserFromWindows().empty());
    EXPECT_FALSE(gf.GetRealExeName().empty());
    const std::string ip = gf.GetIPAddress();
    EXPECT_TRUE(ip == "No. IP Address" || std::count(ip.begin(), ip.end(), '.') == 3) << ip;
    gf.TrimAppMemorySize();
}

TEST(NetworkDrives, NoMappingOnThisPlatform) {
    TGeneralFunctions gf;
    EXPECT_TRUE(gf.IsAccessiblePath("\\\\server\\share\\"));
    gf.sMapUserName = "u";
    gf.sMapPassword = "p";
    EXPECT_TRUE(gf.IsAccessiblePath("\\\\server\\share\\"));
    EXPECT_EQ(gf.Qop_MapDriveLetter, "");
    EXPECT_THROW(gf.GetDriveLetter(), platform::ENotSupported);
    EXPECT_THROW(gf.DisconnectMap("", true), platform::ENotSupported);
    EXPECT_THROW(gf.ConnectMap("\\\\s\\x", "Z:", "u", "p"), platform::ENotSupported);
}

}  // namespace
