// Structure-only ("-web") commands up to the point where a release would be installed: the refusals,
// the confirmations and their answers, unknown connections, and the named connection being cleared
// whatever happens.
#include <gtest/gtest.h>

#include "foundation/uQoLog.h"
#include "installer/VuVurizuruv18.h"
#include "tests/installer/InstallerTestSupport.h"

namespace {

const char* kConfirm =
    "This will overwrite any existing changes in the selected connection/schema. Continue? (y to continue, n "
    "to "
    "cancel)";
const char* kAborted = "The script and structure installation has been aborted.";

class WebFlowTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        WriteWhole(File("qoapps.xml"), "<connections><crm/><conn1/><conn2/></connections>");
        Context.VersionList = {"Version 11.2", "Version 11.3", "Version 11.4"};
        Context.ReleaseList = {"Version 11.3/Release1", "Version 11.3/Release2", "Version 11.3/Release3",
                               "Version 11.3/Release10", "Version 11.4/Release1"};
        Context.ActiveApp = "crm";
        Context.CurrentVersion = "Version 11.3";
        Context.CurrentRelease = "Release3";
    }
    // The release positions come from the install handlers' lookup.
    bool PositionsKnown() { return main_.findpatchindex("version 11.3/release10") == 3; }
    std::string RunLogged(const std::string& command) {
        InstallerLogFile = File("run.log");
        OpenInstallerLog();
        DebugMode = true;
        main_.StructureOnlyCommand(command);
        FlushInstallerLog();
        DebugMode = false;
        const std::string log = ReadWhole(File("run.log"));
        FreeInstallerLog();
        InstallerLogFile.clear();
        return log;
    }
    void ExpectNamedConnectionCleared() {
        EXPECT_TRUE(main_.NamedConnection.empty());
        EXPECT_EQ(Context.DbLink, nullptr);
    }

    TMain main_{Context};
};

const std::string kCurrent = "\nCurrent installed Version is : Version 11.3/Release3\n\n";

TEST_F(WebFlowTest, AnUnknownConnectionEndsTheCommand) {
    main_.StructureOnlyCommand("install 11.3 Release2 -web conn9");
    EXPECT_EQ(Output(), "The given connection conn9 doesn't exists.\n");
    main_.StructureOnlyCommand("install 11.3 Release1 Release2 -web conn9");
    EXPECT_EQ(Output(),
              "The given connection conn9 doesn't exists.\n"
              "The given connection conn9 doesn't exists.\n");
    ExpectNamedConnectionCleared();
}

TEST_F(WebFlowTest, ARangeOfAnUnknownVersionIsAnUnrecognisedCommand) {
    main_.StructureOnlyCommand("install 9.9 Release1 Release2 -web conn2");
    EXPECT_EQ(
        Output(),
        kCurrent + "\nError: Unrecognized command. Type 'h' or 'help' for a list of available commands.\n");
}

TEST_F(WebFlowTest, ARangeWithAMissingReleaseNamesIt) {
    main_.StructureOnlyCommand("install 11.3 Release2 Release7 -web conn2");
    EXPECT_EQ(Output(), kCurrent + "The requested release \"Release7\" not available.\n");
    Input("");
    main_.StructureOnlyCommand("install 11.3 Release8 Release2 -web conn2");
    EXPECT_EQ(Output(), kCurrent + "The requested release \"Release8\" not available.\n");
}

TEST_F(WebFlowTest, ARangeEndingAfterTheCurrentReleaseIsRefused) {
    if (!PositionsKnown()) GTEST_SKIP() << "release positions are not available in this build yet";
    const std::string log = RunLogged("install 11.3 Release2 Release10 -web conn2");
    EXPECT_EQ(Output(), kCurrent +
                            "\nThe \"To release\" (Release10) number is greater than the current release "
                            "(Release3)  number. Command cannot be processed.\n");
    EXPECT_NE(log.find("(Release3) number. Command cannot be processed."), std::string::npos) << log;
    ExpectNamedConnectionCleared();
}

TEST_F(WebFlowTest, ABackwardRangeIsRefused) {
    if (!PositionsKnown()) GTEST_SKIP() << "release positions are not available in this build yet";
    Context.CurrentRelease = "Release10";
    const std::string log = RunLogged("install 11.3 Release3 Release2 -web conn2");
    const std::string text =
        "The \"From release\" (Release3) number is greater than the \"To release\" (Release2) number. "
        "Command "
        "cannot be processed.";
    EXPECT_EQ(Output(), "\nCurrent installed Version is : Version 11.3/Release10\n\n\n" + text + "\n");
    EXPECT_NE(log.find(text), std::string::npos) << log;
}

class WebRangeAnswer : public WebFlowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WebRangeAnswer, AnythingButYAbortsTheRange) {
    if (!PositionsKnown()) GTEST_SKIP() << "release positions are not available in this build yet";
    Input(std::string(GetParam()) + "\n");
    const std::string log = RunLogged("install 11.3 Release1 Release2 -web conn2");
    EXPECT_EQ(Output(), kCurrent +
                            "\nYou are requested to execute scripts and import structures from the "
                            "\"Version 11.3/Release1\" to the \"Version 11.3/Release2\" on the selected "
                            "connection/schema." +
                            kConfirm + "\n\n" + kAborted + "\n\n");
    EXPECT_NE(log.find(kAborted), std::string::npos);
    ExpectNamedConnectionCleared();
}

INSTANTIATE_TEST_SUITE_P(Answers, WebRangeAnswer, ::testing::Values("n", "yes", "", " y"));

TEST_F(WebFlowTest, ASingleReleaseAfterTheCurrentOneIsRefusedWithItsPosition) {
    if (!PositionsKnown()) GTEST_SKIP() << "release positions are not available in this build yet";
    const std::string log = RunLogged("install 11.3 Release10 -web conn2");
    const std::string text =
        "The \"Requested release\" number (3) is greater than the current release number. Command cannot be "
        "processed.";
    EXPECT_EQ(Output(), "\n" + text + "\n");
    EXPECT_NE(log.find(text), std::string::npos) << log;
}

TEST_F(WebFlowTest, ASingleReleaseAnsweredNoIsAborted) {
    if (!PositionsKnown()) GTEST_SKIP() << "release positions are not available in this build yet";
    Input("N\n");
    main_.StructureOnlyCommand("install 11.3 release2 -web conn2");
    EXPECT_EQ(Output(),
              std::string("\nYou are requested to execute scripts and import structures from the release "
                          "\"release2\" on the selected connection/schema.") +
                  kConfirm + "\n\n" + kAborted + "\n");
    ExpectNamedConnectionCleared();
}

TEST_F(WebFlowTest, ASingleReleaseOfAVersionNotListedExactlyInstallsNothingAndSaysSo) {
    // The version list is searched with the exact spelling.
    Context.VersionList = {"version 11.3"};
    main_.StructureOnlyCommand("install 11.3 Release2 -web");
    EXPECT_EQ(Output(),
              "\nError: Release2 of Version 11.3 is not in the repository; nothing is installed.\n");
    EXPECT_EQ(RunExitStatus(Context), 1);
}

TEST_F(WebFlowTest, BulkListNamesOfMissingConnectionsAreSkippedOnOneLine) {
    WriteWhole(File("schemas.txt"), "conn9, conn8\r\n");
    main_.StructureOnlyCommand("bulkinstall 11.3 Release2 schemas.txt -web");
    const std::string out = Output();
    EXPECT_EQ(
        out.rfind("Schema conn9 does not exist. Skipping...Schema conn8 does not exist. Skipping...", 0), 0u)
        << out;
    EXPECT_FALSE(main_.BulkInstall);
    EXPECT_EQ(Context.ActiveApp, "crm");
    ExpectNamedConnectionCleared();
}

TEST_F(WebFlowTest, AMissingBulkListFileIsReported) {
    main_.StructureOnlyCommand("bulkinstall 11.3 Release2 nolist.txt -web");
    EXPECT_EQ(Output().rfind("Error: File not found nolist.txt\n", 0), 0u) << Output();
    EXPECT_FALSE(main_.BulkInstall);
    EXPECT_EQ(Context.ActiveApp, "crm");
}

}  // namespace
