// The install command against the fake Git host, with the pipeline's scripts and imports recorded: a
// release range installed in order and recorded after each release, the installation summary, and a
// failed or damaged download that installs and records nothing and stops the range.
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/VuVurizuruv18.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"
#include "installer/uInItApp.h"
#include "installer/uInstallation.h"
#include "platform/Json.h"
#include "tests/installer/PipelineTestSupport.h"

namespace {

namespace fs = std::filesystem;
using pipelinetest::Events;

std::vector<std::string> Markers() {
    std::vector<std::string> out;
    for (const std::string& e : Events().Only("run:")) {
        const size_t at = e.find("+ 1, '");
        if (at == std::string::npos) continue;
        const size_t from = at + 6;
        out.push_back(e.substr(from, e.find('\'', from) - from));
    }
    return out;
}

class InstallReleaseTest : public pipelinetest::PipelineTest {
protected:
    void Start(const std::vector<std::string>& faults = {}) {
        FakeGitHostProcess::Options options;
        options.faults = faults;
        host_ = std::make_unique<FakeGitHostProcess>(options);
        Context.GitUrl = host_->ContentsUrl();
        InstallGitManagerHooks(Context);
        SetTargets();
        Context.ActiveApp = "app1";
        Context.CurrentVersion = "Version 11.3";
        Context.CurrentRelease = "Release1";
        WriteWhole(File("appsetting.config"),
                   "{\"activeapp\":\"app1\",\"appsettings\":{\"app1\":{\"projectname\":\"app1\","
                   "\"currentversionname\":\"Version 11.3\",\"currentpatchname\":\"Release1\"}}}\r\n");
        main_.pinst = std::make_unique<TPatchInstallation>(Context);
        Wire(*main_.pinst);
    }
    void TearDown() override {
        main_.pinst.reset();
        host_.reset();
        pipelinetest::PipelineTest::TearDown();
    }
    std::string Recorded(const char* key) {
        const platform::TJSONValue doc = platform::TJSONValue::parse(ReadWhole(File("appsetting.config")));
        return doc["appsettings"]["app1"][key].get<std::string>();
    }

    TMain main_{Context};
    std::unique_ptr<FakeGitHostProcess> host_;
};

TEST_F(InstallReleaseTest, RangeInstallsEachReleaseAfterTheCurrentOneInOrder) {
    Start();
    Input(std::string(20, '\n'));
    main_.InstallCommand("install 11.3 Release3");
    const std::string out = Output();
    EXPECT_EQ(Markers(), (std::vector<std::string>{"Version 11.3/Release2/Before_import_Script.sql",
                                                   "Version 11.3/Release2/02_alter_customer.sql",
                                                   "Version 11.3/Release2/03_ansi_text.sql",
                                                   "Version 11.3/Release2/After_import_Script.sql",
                                                   "Version 11.3/Release3/04_partial_failure.sql:before",
                                                   "Version 11.3/Release3/04_partial_failure.sql:after"}))
        << out;
    EXPECT_EQ(Events().Only("form:"), (std::vector<std::string>{"po", "cust"}));
    // Release3's statement on the missing table failed: Release2 stays the recorded release.
    EXPECT_NE(out.find("\nVersion 11.3/Release3 was not recorded as installed: 1 failed items; fix the cause "
                       "and run the install again\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(Recorded("currentpatchname"), "Release2");
    EXPECT_EQ(Context.CurrentRelease, "Release2");
    // With the cause mended the same command installs Release3 again, from its start, and records it.
    Events().missingTableMade = true;
    Events().list.clear();
    main_.InstallCommand("install 11.3 Release3");
    EXPECT_EQ(Markers(), (std::vector<std::string>{"Version 11.3/Release3/04_partial_failure.sql:before",
                                                   "Version 11.3/Release3/04_partial_failure.sql:after"}))
        << Output();
    EXPECT_EQ(Recorded("currentversionname"), "Version 11.3");
    EXPECT_EQ(Recorded("currentpatchname"), "Release3");
    EXPECT_EQ(Context.CurrentRelease, "Release3");
    EXPECT_EQ(ReadWhole(Context.RunWebCodePath + "/index.html"),
              ReadWhole(pipelinetest::FixturePath("Version 11.3/Release2/ZantroWeb/Webcodes/index.html")));

    EXPECT_NE(out.find("\nCurrently installed : Version 11.3/Release1\n\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Installing Releases from Release"), std::string::npos);
    const size_t second = out.find("\nInstalling Version 11.3/Release2\n\n");
    const size_t third = out.find("\nInstalling Version 11.3/Release3\n\n");
    ASSERT_NE(second, std::string::npos) << out;
    ASSERT_NE(third, std::string::npos) << out;
    EXPECT_LT(second, third);
    EXPECT_NE(
        out.find(" INSTALLATION SUMMARY  \n=======================\n  -Version 11.3/Release2 installation "
                 "completed without errors.\n\n"),
        std::string::npos)
        << out;
    // Release3's script inserts into a table that does not exist: the summary does not call it a success.
    EXPECT_NE(out.find("  -Version 11.3/Release3 installation completed with 1 failed item; see the messages "
                       "above.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Important Instruction :-"), std::string::npos);
}

TEST_F(InstallReleaseTest, SummaryListsTheCollectedInstructionsAndRepeatsThem) {
    Start();
    Context.CurrentRelease =
        "";  // not in the release list: every entry up to the target runs, from the first one
    Input(std::string(20, '\n'));
    main_.InstallCommand("install 11.3 Release2");
    const std::string out = Output();
    const size_t first = out.find("\nInstalling Version 11.3/Release1\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_LT(first, out.find("\nInstalling Version 11.3/Release2\n"));
    EXPECT_EQ(Recorded("currentpatchname"), "Release2");
    const std::string notes =
        "\n\nImportant Instruction :-\n    -The Version 11.3/Release1 includes web.config changes and they "
        "must be "
        "applied manually.\n    -web.config can be found at " +
        Context.RunWebCodePath +
        "/ManualActionRequired/Version 11.3/Release1/web.config.\n    -The Version 11.3/Release1 "
        "includes appsettings.json";
    EXPECT_NE(out.find("  -Version 11.3/Release1 installation completed without errors." + notes),
              std::string::npos)
        << out;
    // The list is not emptied: the next summary repeats it.
    EXPECT_NE(out.find("  -Version 11.3/Release2 installation completed without errors." + notes),
              std::string::npos)
        << out;
}

struct FaultCase {
    const char* name;
    const char* fault;
};

class InstallFaultTest : public InstallReleaseTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(InstallFaultTest, ReleaseThatCannotBeDownloadedWholeIsNotInstalledAndStopsTheRange) {
    Start({GetParam().fault});
    Input(std::string(20, '\n'));
    main_.InstallCommand("install 11.3 Release3");
    const std::string out = Output();
    EXPECT_TRUE(Events().list.empty()) << out;
    EXPECT_FALSE(fs::exists(Context.RunWebCodePath + "/index.html"));
    EXPECT_EQ(Recorded("currentpatchname"), "Release1");
    EXPECT_EQ(Context.CurrentRelease, "Release1");
    EXPECT_NE(out.find("    - The release Version 11.3/Release2 was not installed: its files could not be "
                       "downloaded whole. The installation stops here."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Installing Version 11.3/Release3"), std::string::npos) << out;
    EXPECT_EQ(out.find("INSTALLATION SUMMARY"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InstallFaultTest,
    ::testing::Values(FaultCase{"ListingFails", "500=Version 11.3/Release2"},
                      FaultCase{"FileDamaged", "corrupt=Version 11.3/Release2/ZantroWeb/Webcodes/index.html"},
                      FaultCase{"FileCut", "truncate=Version 11.3/Release2/ZantroWeb/Webcodes/index.html"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallReleaseTest, PluginWhoseDownloadFailsIsNotInstalled) {
    Start({"500=SamplePlugin"});
    Input(std::string(20, '\n'));
    main_.InstallCommand("install \"sampleplugin\"");
    const std::string out = Output();
    EXPECT_NE(
        out.find("    - The plugin SamplePlugin was not installed: its files could not be downloaded whole."),
        std::string::npos)
        << out;
    EXPECT_EQ(out.find("INSTALLATION SUMMARY"), std::string::npos);
}

TEST_F(InstallReleaseTest, LongRangeIsAnnouncedAndCrossesIntoTheNextVersion) {
    Start();
    Events().missingTableMade = true;
    Input(std::string(40, '\n'));
    main_.InstallCommand("install 11.4 Release1");
    const std::string out = Output();
    EXPECT_NE(
        out.find("\n\nInstalling Releases from ReleaseVersion 11.3/Release1 to Version 11.4/Release1\n"),
        std::string::npos)
        << out;
    const char* order[] = {"Installing Version 11.3/Release2\n", "Installing Version 11.3/Release3\n",
                           "Installing Version 11.3/Release10\n", "Installing Version 11.4/Release1\n"};
    size_t at = 0;
    for (const char* o : order) {
        at = out.find(o, at);
        ASSERT_NE(at, std::string::npos) << o;
    }
    EXPECT_EQ(Recorded("currentversionname"), "Version 11.4");
    EXPECT_EQ(Recorded("currentpatchname"), "Release1");
    EXPECT_EQ(Context.CurrentVersion, "Version 11.4");
}

TEST_F(InstallReleaseTest, RepeatedInstallsReuseTheMainObjectsParts) {
    Start();
    Events().missingTableMade = true;
    Input(std::string(40, '\n'));
    main_.InstallCommand("install 11.3 Release2");
    TGitManager* git = main_.git.get();
    TPatchInstallation* pinst = main_.pinst.get();
    TDbConnect* database = main_.database.get();
    ASSERT_NE(git, nullptr);
    main_.InstallCommand("install 11.3 Release3");
    EXPECT_EQ(main_.git.get(), git);
    EXPECT_EQ(main_.pinst.get(), pinst);
    EXPECT_EQ(main_.database.get(), database);
    EXPECT_EQ(Recorded("currentpatchname"), "Release3");
}

TEST_F(InstallReleaseTest, PluginWithoutADatabaseIsNotCalledInstalled) {
    Start();
    Input(std::string(40, '\n'));
    main_.InstallCommand("install \"SAMPLEPLUGIN\"");
    const std::string out = Output();
    EXPECT_NE(out.find("Connection Error."), std::string::npos) << out;
    EXPECT_NE(
        out.find("  -SamplePlugin was not installed completely: the application's database could not be "
                 "connected.\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(out.find("INSTALLATION SUMMARY"), std::string::npos);
}

TEST_F(InstallReleaseTest, UpgradeToLatestInstallsTheRestOfTheVersion) {
    Start();
    Events().missingTableMade = true;
    Input(std::string(40, '\n'));
    Context.CurrentRelease = "Release2";
    main_.UpgradeCommand("upgrade 11.3 latest");
    EXPECT_EQ(Recorded("currentpatchname"), "Release10");
    const std::string out = Output();
    EXPECT_LT(out.find("Installing Version 11.3/Release3"), out.find("Installing Version 11.3/Release10"));
    EXPECT_EQ(out.find("Installing Version 11.4"), std::string::npos);

    // Without "latest" the target is the version's main entry, which the sample does not have.
    Input("");
    main_.UpgradeCommand("upgrade 11.3");
    EXPECT_EQ(Output(), "\nCurrently installed : Version 11.3/Release10\n\n");

    Input("");
    main_.UpgradeCommand("upgrade 12.0");
    EXPECT_EQ(Output(),
              "\nError: Unrecognized command. Type 'h' or 'help' for a list of available commands.\n");
}

}  // namespace
