#include "platform/KeptFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

class KeptFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qo_kept_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string At(const std::string& name) const { return dir_ + "/" + name; }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The text read, or "<none>" when the path names no file.
    static std::string Read(const std::string& path) {
        const std::shared_ptr<const std::string> bytes = ReadKeptFile(path);
        return bytes ? *bytes : "<none>";
    }
    // Files made longer ago than the time a change must lie back before the bytes are kept.
    static void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(2200)); }

    std::string dir_;
};

TEST_F(KeptFileTest, ReadsAsFileExistsAndReadFileBytesDo) {
    EXPECT_EQ(Read(At("missing")), "<none>");
    fs::create_directory(At("folder"));
    EXPECT_EQ(Read(At("folder")), "<none>");
    Write(At("a.xml"), "<a/>");
    EXPECT_EQ(Read(At("a.xml")), "<a/>");
    EXPECT_EQ(Read(dir_ + "\\a.xml"), "<a/>");  // Windows form, as every path helper takes it
    Write(At("empty"), "");
    EXPECT_EQ(Read(At("empty")), "");
    if (::geteuid() != 0) {  // root reads any file
        Write(At("closed"), "x");
        ::chmod(At("closed").c_str(), 0);
        EXPECT_THROW(ReadKeptFile(At("closed")), EInOutError);
    }
}

// Each edit follows a read of a file that had settled (so that its bytes were kept); the next read sees it.
TEST_F(KeptFileTest, AnEditOfAKeptFileIsReadByTheNextRead) {
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> edit;
        const char* expected;
    } cases[] = {
        {"same size", [](const std::string& p) { Write(p, "<b/>"); }, "<b/>"},
        {"longer", [](const std::string& p) { Write(p, "<longer/>"); }, "<longer/>"},
        {"same size, old times put back",
         [](const std::string& p) {
             struct stat st {};
             ::stat(p.c_str(), &st);
             Write(p, "<c/>");
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         },
         "<c/>"},
        {"replaced by a rename",
         [](const std::string& p) {
             Write(p + ".new", "<d/>");
             fs::rename(p + ".new", p);
         },
         "<d/>"},
        {"removed", [](const std::string& p) { fs::remove(p); }, "<none>"},
        {"replaced by a folder",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "<none>"},
        {"a link pointed elsewhere",
         [this](const std::string& p) {
             fs::remove(p);
             fs::create_symlink(At("other"), p);
         },
         "<o/>"},
    };
    Write(At("other"), "<o/>");
    for (const Case& c : cases) Write(At(c.label), "<a/>");
    LetSettle();
    for (const Case& c : cases) {
        EXPECT_EQ(Read(At(c.label)), "<a/>") << c.label;
        EXPECT_EQ(Read(At(c.label)), "<a/>") << c.label;  // kept
        c.edit(At(c.label));
        EXPECT_EQ(Read(At(c.label)), c.expected) << c.label;
    }
}

// A file changed just before it is read is read afresh every time: a change within the same timestamp step,
// of the same size and with its old modification time put back, is still seen.
TEST_F(KeptFileTest, AFreshlyChangedFileIsNotKept) {
    const std::string path = At("fresh");
    for (int i = 0; i < 50; ++i) {
        const std::string first = "v" + std::to_string(1000 + 2 * i);
        const std::string second = "v" + std::to_string(1001 + 2 * i);
        Write(path, first);
        EXPECT_EQ(Read(path), first);
        struct stat st {};
        ::stat(path.c_str(), &st);
        Write(path, second);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        ASSERT_EQ(Read(path), second) << i;
    }
}

TEST_F(KeptFileTest, StampsSettleTwoSecondsAfterTheLastChange) {
    TFileStamp s;
    s.mtime = {100, 500};
    s.ctime = {101, 0};
    EXPECT_FALSE(s.SettledBefore({102, 999999999}));
    EXPECT_TRUE(s.SettledBefore({103, 0}));
    s.mtime = {105, 0};  // a modification time after the change time (set by hand) counts too
    EXPECT_FALSE(s.SettledBefore({106, 0}));
    EXPECT_TRUE(s.SettledBefore({107, 0}));
}

// Readers in parallel with a writer that replaces the file as a deployment does (write beside, rename
// over): every read gives one whole version, and once the writer is done the last one.
TEST_F(KeptFileTest, ParallelReadsSeeWholeVersions) {
    const std::string path = At("shared.xml");
    const auto version = [](int v) {
        return "<v n=\"" + std::to_string(v) + "\">" + std::string(200, 'x') + "</v>";
    };
    Write(path, version(0));
    LetSettle();
    std::set<std::string> versions;
    constexpr int kVersions = 200;
    for (int v = 0; v <= kVersions; ++v) versions.insert(version(v));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t)
        readers.emplace_back([&] {
            while (!done.load()) {
                const std::shared_ptr<const std::string> bytes = ReadKeptFile(path);
                if (!bytes || versions.count(*bytes) == 0) ++bad;
            }
        });
    for (int v = 1; v <= kVersions; ++v) {
        Write(path + ".new", version(v));
        fs::rename(path + ".new", path);
    }
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(Read(path), version(kVersions));
}

}  // namespace
