/*
 * Checks the file functions against a real temporary folder that is made anew for each fixture
 * test and removed afterwards. Paths go in with backslashes, while direct system calls in the
 * tests use forward slashes on the same files, so the separator conversion is covered along the
 * way. Two styles of failure are told apart: some functions report by their return value, others
 * throw EInOutError. Several tests also count or list what is left in the folder, to catch
 * temporary files that were not cleaned up.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>

#include "platform/Exception.h"

using namespace platform;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qo_files_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Joins with a backslash on purpose, so the functions under test have to convert it. Calls
    // such as stat and chmod do no conversion and need dir_ + "/" instead.
    std::string At(const std::string& relative) const { return dir_ + "\\" + relative; }

    std::string dir_;
};

TEST_F(FilesTest, CreateDirMakesOneLevelForceDirectoriesAll) {
    // Two parents are missing here, so CreateDir fails, and it must not leave the first level
    // behind either.
    EXPECT_FALSE(CreateDir(At("a\\b\\c")));
    EXPECT_FALSE(DirectoryExists(At("a")));
    // Doubled and trailing separators count as one: the result is plain a/b/c.
    EXPECT_TRUE(ForceDirectories(At("a\\\\b\\c\\")));
    EXPECT_TRUE(DirectoryExists(At("a/b/c")));
    EXPECT_TRUE(CreateDir(At("a\\d")));
    EXPECT_FALSE(FileExists(At("a\\d")));
    EXPECT_TRUE(RemoveDir(At("a\\d")));
    EXPECT_FALSE(RemoveDir(At("a")));  // not empty
    EXPECT_TRUE(RemoveTree(At("a")));
    EXPECT_FALSE(DirectoryExists(At("a")));
}

TEST_F(FilesTest, CopyIsByteExactAndHonoursOverwrite) {
    // The explicit length 8 is needed because the text holds a zero byte; without it the string
    // would end after "b".
    std::string bytes("a\r\nb\0c\xff\xfe", 8);
    WriteFileBytes(At("src.bin"), bytes);
    ASSERT_TRUE(CopyFile(At("src.bin"), At("dst.bin"), false));
    EXPECT_EQ(ReadFileBytes(At("dst.bin")), bytes);
    WriteFileBytes(At("other.bin"), "other");
    EXPECT_FALSE(CopyFile(At("other.bin"), At("dst.bin"), false));
    EXPECT_EQ(ReadFileBytes(At("dst.bin")), bytes);
    EXPECT_TRUE(CopyFile(At("other.bin"), At("dst.bin"), true));
    EXPECT_EQ(ReadFileBytes(At("dst.bin")), "other");
    // A missing source must fail before the target is created, so no empty x.bin may appear.
    EXPECT_FALSE(CopyFile(At("missing.bin"), At("x.bin")));
    EXPECT_FALSE(FileExists(At("x.bin")));
    // The three are src.bin, dst.bin and other.bin.
    EXPECT_EQ(ListFiles(dir_).size(), 3u);  // no temporary left behind
}

TEST_F(FilesTest, DeleteRenameAndSize) {
    WriteFileBytes(At("f.txt"), "12345");
    EXPECT_EQ(FileSize(At("f.txt")), 5);
    // -1 marks a missing file, which keeps it apart from an empty one of size 0.
    EXPECT_EQ(FileSize(At("none.txt")), -1);
    WriteFileBytes(At("g.txt"), "g");
    EXPECT_FALSE(RenameFile(At("f.txt"), At("g.txt")));  // never replaces
    EXPECT_TRUE(RenameFile(At("f.txt"), At("h.txt")));
    EXPECT_FALSE(FileExists(At("f.txt")));
    ::chmod((dir_ + "/h.txt").c_str(), 0444);
    // The file was made read-only above; the forced delete has to work regardless.
    EXPECT_TRUE(ForceDeleteFile(At("h.txt")));
    EXPECT_FALSE(DeleteFile(At("h.txt")));
    EXPECT_TRUE(DeleteFile(At("g.txt")));
    // A folder is no file: it stays, empty or not.
    ASSERT_TRUE(ForceDirectories(At("d/e")));
    EXPECT_FALSE(DeleteFile(At("d/e")));
    EXPECT_FALSE(DeleteFile(At("d")));
    EXPECT_TRUE(DirectoryExists(At("d/e")));
}

TEST_F(FilesTest, MoveTellsTargetExistsApart) {
    WriteFileBytes(At("a.txt"), "a");
    WriteFileBytes(At("b.txt"), "b");
    // An occupied target gets its own result, so a caller can tell it from other failures. Neither
    // file may change in that case, and the failed move leaves a.txt for the moves below.
    TMoveResult result = MoveFile(At("a.txt"), At("b.txt"));
    EXPECT_EQ(result.Result, TMoveResult::TargetExists);
    EXPECT_EQ(ReadFileBytes(At("b.txt")), "b");
    result = MoveFile(At("missing.txt"), At("c.txt"));
    EXPECT_EQ(result.Result, TMoveResult::Failed);
    EXPECT_FALSE(result.Message.empty());
    // The result also converts to bool, true meaning that the file was moved.
    EXPECT_TRUE(MoveFile(At("a.txt"), At("c.txt")));
    EXPECT_FALSE(FileExists(At("a.txt")));
    // b.txt still holds "b" here; the replacing variant overwrites it where MoveFile refused.
    EXPECT_TRUE(MoveFileReplace(At("c.txt"), At("b.txt")));
    EXPECT_EQ(ReadFileBytes(At("b.txt")), "a");
}

// A scratch file replaced in place: the new text under the old name, no file left under the new one's
// name; a first write moves the file; a missing source fails as a move does and leaves the target.
TEST_F(FilesTest, ScratchFilesAreReplacedWhole) {
    WriteFileBytes(At("state.lst"), "old state");
    WriteFileBytes(At("state.lst.tmp"), "new state");
    EXPECT_TRUE(ReplaceScratchFile(At("state.lst.tmp"), At("state.lst")));
    EXPECT_EQ(ReadFileBytes(At("state.lst")), "new state");
    EXPECT_FALSE(FileExists(At("state.lst.tmp")));
    WriteFileBytes(At("first.tmp"), "first");
    EXPECT_TRUE(ReplaceScratchFile(At("first.tmp"), At("first.lst")));
    EXPECT_EQ(ReadFileBytes(At("first.lst")), "first");
    EXPECT_FALSE(FileExists(At("first.tmp")));
    const TMoveResult missing = ReplaceScratchFile(At("none.tmp"), At("state.lst"));
    EXPECT_EQ(missing.Result, TMoveResult::Failed);
    EXPECT_FALSE(missing.Message.empty());
    EXPECT_EQ(ReadFileBytes(At("state.lst")), "new state");
    // A folder in the file's place stays and the move fails, as a move over a folder does.
    ForceDirectories(At("folder.lst"));
    WriteFileBytes(At("folder.tmp"), "x");
    EXPECT_EQ(ReplaceScratchFile(At("folder.tmp"), At("folder.lst")).Result, TMoveResult::Failed);
    EXPECT_TRUE(DirectoryExists(At("folder.lst")));
    EXPECT_EQ(ReadFileBytes(At("folder.tmp")), "x");
}

// A replacing write leaves the old file as it was when the new one cannot be written (here the name of the
// file it writes first is taken by a folder, as a full disk would refuse it), and names the file and cause.
TEST_F(FilesTest, AReplacingWriteThatFailsKeepsTheOldFile) {
    // The last argument asks for a private file: mode 0600, checked below. There is no old file
    // yet, so this covers the first write too.
    ReplaceFileBytes(At("settings"), "old", true);
    EXPECT_EQ(ReadFileBytes(At("settings")), "old");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/settings").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ReplaceFileBytes(At("settings"), "new", true);
    EXPECT_EQ(ReadFileBytes(At("settings")), "new");
    EXPECT_EQ(ListFiles(dir_), std::vector<std::string>{"settings"});  // nothing left beside it

    // Occupies the name under which the new content is written first, so opening it fails before
    // the old file is touched.
    ASSERT_TRUE(ForceDirectories(At("settings.new~")));
    try {
        ReplaceFileBytes(At("settings"), "lost", true);
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        // The message names the file the caller passed, not the scratch name, followed by the
        // system's text for the error.
        EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + At("settings") + "\". Is a directory");
    }
    EXPECT_EQ(ReadFileBytes(At("settings")), "new");
}

TEST_F(FilesTest, ListingsAreSortedIgnoringCaseAndFollowTheMask) {
    for (const char* name : {"b.txt", "A.TXT", "c.xml", "recid.1", "recid.2", "recid", "recids.1", "_x.txt"})
        WriteFileBytes(At(name), "x");
    ForceDirectories(At("Sub"));
    ForceDirectories(At("other"));
    // The place of "_x.txt" shows how case is folded: "_" sorts after "B" but before "b", so names
    // are compared as upper case.
    EXPECT_EQ(ListFiles(dir_, "*.txt"), (std::vector<std::string>{"A.TXT", "b.txt", "_x.txt"}));
    // "recid" matches although it has no dot, as ".*" also accepts a missing extension. "recids.1"
    // does not match.
    EXPECT_EQ(ListFiles(dir_, "recid.*"), (std::vector<std::string>{"recid", "recid.1", "recid.2"}));
    // Eight files were written, "recid" without extension among them; the two folders are not
    // counted.
    EXPECT_EQ(ListFiles(dir_, "*.*").size(), 8u);
    // A plain byte order would put "Sub" first, because upper case letters come before lower case
    // ones.
    EXPECT_EQ(ListDirectories(dir_), (std::vector<std::string>{"other", "Sub"}));
    EXPECT_EQ(ListEntries(dir_, "s*"), (std::vector<std::string>{"Sub"}));
    // GetFiles returns full paths, joined to the folder with a backslash, where ListFiles returns
    // bare names.
    EXPECT_EQ(GetFiles(dir_, "c.*"), (std::vector<std::string>{dir_ + "\\c.xml"}));
    // A missing folder gives an empty list and no exception.
    EXPECT_TRUE(ListFiles(At("missing")).empty());
}

// The mask has to cover the whole name, so "*.tr" does not match "demo.trn". Case is ignored, "!"
// negates a set, "?" needs exactly one character, and a "[" without its closing bracket stands for
// itself.
TEST(MatchesMask, Table) {
    struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"demo.trn", "*.TRN", true},
        {"demo.trn", "d?mo.*", true},
        {"demo", "*.*", true},
        {"demo.trn", "*.tr", false},
        {"a1.x", "[a-c]1.x", true},
        {"d1.x", "[a-c]1.x", false},
        {"d1.x", "[!a-c]1.x", true},
        {"b1.x", "[!a-c]1.x", false},
        {"x", "?", true},
        {"", "?", false},
        {"abc", "a*c*", true},
        {"[x", "[x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST_F(FilesTest, LastWriteTimeIsLocalDateTime) {
    WriteFileBytes(At("t.txt"), "t");
    struct timespec times[2];
    std::tm local{};
    local.tm_year = 2024 - 1900;
    // tm_mon counts from 0, so 1 is February.
    local.tm_mon = 1;
    local.tm_mday = 29;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 30;
    // -1 leaves it to mktime to find out whether daylight saving time applies, so the test holds
    // in any time zone.
    local.tm_isdst = -1;
    times[0].tv_sec = times[1].tv_sec = std::mktime(&local);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ + "/t.txt").c_str(), times, 0), 0);
    // 2024-02-29 13:45:30 = 45351 days after 1899-12-30, plus the time fraction.
    const double expected = 45351.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
    // The unit is days, so the tolerance 1e-8 is just under a millisecond. The time fraction is
    // 49530 / 86400, about 0.57326.
    EXPECT_NEAR(LastWriteTime(At("t.txt")), expected, 1e-8);
    double age = 0;
    // FileAge reports a missing file by its return value, LastWriteTime by an exception.
    EXPECT_FALSE(FileAge(At("none"), age));
    EXPECT_THROW(LastWriteTime(At("none")), EInOutError);
}

TEST_F(FilesTest, FindPathIgnoringCasePrefersExactAndFindsOtherCase) {
    ForceDirectories(At("Docs"));
    WriteFileBytes(At("Docs\\Qoprops.xml"), "x");
    // The result carries the names as they are on disk and forward slashes, whatever the caller
    // wrote.
    EXPECT_EQ(FindPathIgnoringCase(At("docs\\qoprops.XML")), dir_ + "/Docs/Qoprops.xml");
    EXPECT_EQ(FindPathIgnoringCase(At("Docs\\Qoprops.xml")), dir_ + "/Docs/Qoprops.xml");
    EXPECT_FALSE(FindPathIgnoringCase(At("docs\\none.xml")).has_value());
}

TEST_F(FilesTest, PrivateFilesAndUniqueNames) {
    WriteFileBytes(At("secret.txt"), "pwd", true);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/secret.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file is created along with its name, so the second call with the same prefix finds the
    // first name taken.
    const std::string a = CreateUniqueFile(dir_, "xm", ".xml");
    const std::string b = CreateUniqueFile(dir_, "xm", ".xml");
    EXPECT_NE(a, b);
    EXPECT_TRUE(FileExists(a));
    EXPECT_TRUE(FileExists(b));
    EXPECT_THROW(ReadFileBytes(At("none")), EInOutError);
}

}  // namespace
