// The plain copy of a folder's files.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "provider/uQoProvider.h"
#include "tests/foundation/TempFolder.h"

namespace {

TEST(CopyFiles, ReplacesFilesAndPassesOverFolders) {
    TempFolder root;
    const std::string from = root / "src", to = root / "dst";
    platform::ForceDirectories(from + "/sub");
    platform::ForceDirectories(to);
    platform::WriteFileBytes(from + "/a.txt", std::string("new\0bytes", 9));
    platform::WriteFileBytes(from + "/sub/b.txt", "b");
    platform::WriteFileBytes(to + "/a.txt", "old and longer");
    TQoProvider::CopyFiles(from, to);
    EXPECT_EQ(platform::ReadFileBytes(to + "/a.txt"), std::string("new\0bytes", 9));
    EXPECT_FALSE(platform::DirectoryExists(to + "/sub"));
    // A missing target is not made; a missing source copies nothing; neither is reported.
    TQoProvider::CopyFiles(from, root / "missing");
    EXPECT_FALSE(platform::DirectoryExists(root / "missing"));
    TQoProvider::CopyFiles(root / "nosuch", to);
    EXPECT_EQ(platform::ListFiles(to), (std::vector<std::string>{"a.txt"}));
}

}  // namespace
