// Release promotion through the built console: the development area's release folder is written, file by
// file, into the official area of the (fake) Git host.
#include <filesystem>

#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

class PromoteE2e : public E2eTest {};

TEST_F(PromoteE2e, CopiesTheDevelopmentReleaseIntoTheOfficialArea) {
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre");
    const fs::path dev = fs::path(Repo()) / "DevReleases/Patches/Version 11.3/Release4";
    const fs::path official = fs::path(Repo()) / "OfficialReleases/Patches/Version 11.3/Release4";
    ASSERT_NE(ReadWhole((dev / "ZantroWeb/Webcodes/index.html").string()),
              ReadWhole((official / "ZantroWeb/Webcodes/index.html").string()));

    // The release name is typed in any case.
    const auto run = Run("promote 11.3 release4\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    QO_FAIL_IF_SILENT(run.output.find("Patch pushed") == std::string::npos &&
                          run.output.find("Error While releasing") == std::string::npos,
                      "the promotion");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(At(run.output, "\nPatch pushed to official release folder in Git successfully..!\n"),
              std::string::npos)
        << run.output;

    // Every file of the development folder, sub-folders included, byte for byte (an existing file replaced).
    size_t files = 0;
    for (const auto& f : fs::recursive_directory_iterator(dev)) {
        if (!f.is_regular_file()) continue;
        ++files;
        const fs::path target = official / fs::relative(f.path(), dev);
        EXPECT_TRUE(fs::exists(target)) << target;
        EXPECT_EQ(ReadWhole(target.string()), ReadWhole(f.path().string())) << target;
    }
    EXPECT_EQ(files, 3u);
    // The writes went through the contents API with the connection's token (the host refuses others).
    const std::string log = ReadWhole((dir_ / "git.log").string());
    EXPECT_EQ(Count(log, "\"PUT\""), 3u) << log;
}

TEST_F(PromoteE2e, ReportsAReleaseThatIsNotThere) {
    QO_REQUIRE_SERVER(server, "pg");
    MakeWorld(server, "postgre");
    const auto run = Run("promote 11.3 Release9\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    QO_FAIL_IF_SILENT(run.output.find("Patch pushed") == std::string::npos &&
                          run.output.find("Error While releasing") == std::string::npos,
                      "the promotion");
    EXPECT_NE(At(run.output,
                 "Error While releasing Version 11.3 Release9\nPlease confirm given release is avaialable "
                 "in git or not\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Patch pushed"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(fs::path(Repo()) / "OfficialReleases/Patches/Version 11.3/Release9"));
}

}  // namespace
