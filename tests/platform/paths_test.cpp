/*
 * Pins down the path helpers on literal texts, with both slash styles and drive prefixes in the
 * input. The Extract, ChangeFileExt and delimiter tests expect the text back as written, while
 * NativePath, ConfinedPath and ExpandFileName are expected to return forward slashes. ConfinedPath
 * either joins a relative name under its base or throws. The last test asks for the path of the
 * running test program and checks that the file exists.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/Files.h"

using namespace platform;

namespace {

struct PartsCase {
    const char* path;
    const char* name;
    const char* filePath;
    const char* ext;
};

// In each row filePath followed by name gives path again, so a delimiter or the drive colon stays
// with the folder part. The extension starts at the last dot of the name alone: "demo.tar.gz"
// gives ".gz", "folder.v2\\readme" gives none and "name." gives just ".".
const PartsCase kParts[] = {
    {"C:\\qo\\apps\\demo.trn", "demo.trn", "C:\\qo\\apps\\", ".trn"},
    {"/srv/qo/demo.tar.gz", "demo.tar.gz", "/srv/qo/", ".gz"},
    {"C:demo.xml", "demo.xml", "C:", ".xml"},
    {"folder.v2\\readme", "readme", "folder.v2\\", ""},
    {"transid$caption$$output.fr3", "transid$caption$$output.fr3", "", ".fr3"},
    {"mixed/sep\\name.", "name.", "mixed/sep\\", "."},
    {"", "", "", ""},
};

TEST(Paths, ExtractsNamePathAndExtension) {
    for (const auto& c : kParts) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
        EXPECT_EQ(ExtractFilePath(c.path), c.filePath);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    }
}

TEST(Paths, ChangeFileExtReplacesOnlyTheLastExtensionOfTheName) {
    EXPECT_EQ(ChangeFileExt("a\\b.c\\demo.tab", ".fld"), "a\\b.c\\demo.fld");
    // The dot belongs to the folder, so the name has no extension and the new one is appended.
    EXPECT_EQ(ChangeFileExt("a.b\\demo", ".fld"), "a.b\\demo.fld");
    EXPECT_EQ(ChangeFileExt("demo.x.PRT", ".trt"), "demo.x.trt");
    EXPECT_EQ(ChangeFileExt("demo.txt", ""), "demo");
}

TEST(Paths, TrailingDelimiters) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\qo"), "C:\\qo\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/srv/qo/"), "/srv/qo/");
    // An empty path stays empty; a delimiter added here would turn it into the root.
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
    // Both trailing backslashes go, but the lone "/" below stays, since it is the whole root path.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\qo\\\\"), "C:\\qo");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(ExtractFileDir("C:\\qo\\apps\\x.trn"), "C:\\qo\\apps");
}

TEST(Paths, NativePathConvertsAndCollapsesRuns) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\\\qo\\\\apps\\\\", "C:/qo/apps/"},
        {"\\\\server\\share\\x", "/server/share/x"},
        {"/srv//qo\\/\\x.xml", "/srv/qo/x.xml"},
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NativePath(in), out) << in;
}

TEST(Paths, ConfinedPathJoinsUnderTheBase) {
    EXPECT_EQ(ConfinedPath("/srv/qo/", "apps\\demo.trn"), "/srv/qo/apps/demo.trn");
    EXPECT_EQ(ConfinedPath("C:\\\\base", "a//./b"), "C:/base/a/b");
    EXPECT_EQ(ConfinedPath("/srv/qo", ""), "/srv/qo");
    EXPECT_EQ(ConfinedPath("/srv/qo", "name..with.dots"), "/srv/qo/name..with.dots");
}

TEST(Paths, ConfinedPathRefusesEscapes) {
    // Three forms are refused: a ".." part at any depth, a leading delimiter, and a colon even
    // when it stands deep in the name. Dots inside a longer name, as in "name..with.dots" above,
    // do not count.
    const char* refused[] = {"..",    "a/../../etc", "..\\x", "/etc/passwd", "\\\\server\\x",
                             "C:\\x", "c:x",         "a/b:c"};
    for (const char* relative : refused)
        EXPECT_THROW(ConfinedPath("/srv/qo", relative), EInOutError) << relative;
}

TEST(Paths, BareNames) {
    EXPECT_TRUE(IsBareName("demo.trn"));
    EXPECT_TRUE(IsBareName("transid$name.prt"));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "C:x"}) EXPECT_FALSE(IsBareName(bad)) << bad;
}

TEST(Paths, ExpandFileNameResolvesDotsAgainstTheBase) {
    EXPECT_EQ(ExpandFileName("..\\b\\.\\c.txt", "/srv/qo/a"), "/srv/qo/b/c.txt");
    // An absolute name ignores the base, and ".." at the root stays there: x is entered, left, the
    // second ".." changes nothing, then y follows.
    EXPECT_EQ(ExpandFileName("/x/../../y", "/ignored"), "/y");
    EXPECT_EQ(ExpandFileName("sub\\", "/base"), "/base/sub/");
}

TEST(Paths, ProgramFileNameIsAnAbsolutePath) {
    const std::string self = ProgramFileName();
    // An ASSERT, because front() on an empty string is undefined.
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self.front(), '/');
    EXPECT_TRUE(platform::FileExists(self));
    EXPECT_EQ(ProgramFileName(), self);  // read once, the same text at every call
    EXPECT_EQ(GetShortPathName("C:\\Program Files\\x"), "C:\\Program Files\\x");
}

}  // namespace
