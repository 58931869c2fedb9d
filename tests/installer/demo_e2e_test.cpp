// The newcomer's first command: scripts/run --demo starts its own servers and the fake Git host, and the
// console in a demo working folder answers the listing and install commands at once; everything is
// stopped and removed when the console ends.
#include <filesystem>
#include <regex>

#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;

TEST(DemoE2e, ListsAndInstallsAtOnceAndCleansUp) {
    if (!std::filesystem::exists(testsupport::InstallerProgramPath()))
        GTEST_SKIP() << "the console program is not built";
    testsupport::ProgramOptions options;
    options.program = std::string(QO_SOURCE_DIR) + "/scripts/run";
    options.arguments = {"--demo", "--no-build"};
    options.env = {{"BUILD_DIR", testsupport::BuildDir()}};
    options.timeout = std::chrono::seconds(400);
    const auto run = testsupport::RunProgram(
        options, "list versions\nlist release 11.3\ninstall 11.3 Release2\nshow current release\nquit\n");
    const std::string& out = run.output;
    ASSERT_FALSE(run.timedOut) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Demo working folder: (\\S+)\n"))) << out;
    EXPECT_FALSE(std::filesystem::exists(m[1].str())) << "the demo folder is removed at the end";
    QO_FAIL_IF_SILENT(out.find("ZANTRO INSTALLER") == std::string::npos, "the console's entry");
    EXPECT_EQ(run.exitCode, 0) << out;
    EXPECT_NE(At(out, "Current active connection :demo\n"), std::string::npos) << out;
    EXPECT_NE(At(out, "\nAvailable Version are\n======================\n  -Version 11.3\n  -Version 11.4\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        At(out, "=================================\n  -Version 11.3/Release1\n  -Version 11.3/Release2\n"),
        std::string::npos)
        << out;
    QO_FAIL_IF_SILENT(out.find("Installing ") == std::string::npos, "the release installation commands");
    // The iview and form files of both releases are imported.
    EXPECT_NE(At(out, "   - custlist.ivw Structure imported Successfully...!\n"), std::string::npos) << out;
    EXPECT_NE(At(out, "   - stock.ivw Structure imported Successfully...!\n"), std::string::npos) << out;
    for (const char* form : {"cust", "inv", "po"})
        EXPECT_NE(At(out, std::string("   - ") + form + ".trn Structure imported Successfully...!\n"),
                  std::string::npos)
            << out;
    EXPECT_EQ(out.find(".trn not imported"), std::string::npos) << out;
    EXPECT_NE(At(out, "  -Version 11.3/Release1 installation completed without errors.\n"), std::string::npos)
        << out;
    EXPECT_NE(At(out, "  -Version 11.3/Release2 installation completed without errors.\n"), std::string::npos)
        << out;
    EXPECT_NE(At(out, "\nCurrent Version : Version 11.3\nCurrent Release   : Release2\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Connection Error."), std::string::npos) << out;
}

}  // namespace
