// "list versions", "list release <version>" and "list plugins" against the fake Git host.
#include <gtest/gtest.h>

#include "installer/VuVurizuruv18.h"
#include "installer/uGitManager.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/installer/InstallerTestSupport.h"

namespace {

const char* kToken = "console-list-token";

// Gives each test a fake host process and a command object that share the fixture's Context. Tests
// set the installed version and release before Run, and can count the host's requests afterwards
// through its log.
class ConsoleListTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        FakeGitHostProcess::Options options;
        // The host and the Context get the same token, so the program's requests carry the one the
        // host was started with.
        options.token = kToken;
        options.log = File("requests.log");
        host_ = std::make_unique<FakeGitHostProcess>(options);
        // The address comes from the started host, so the host has to exist before the Context is
        // filled in.
        Context.GitUrl = host_->ContentsUrl();
        Context.AccessToken = kToken;
        main_ = std::make_unique<TMain>(Context);
    }
    void TearDown() override {
        // The command object goes before the host its Context points at, and both go before the
        // base fixture is torn down.
        main_.reset();
        host_.reset();
        InstallerTest::TearDown();
    }
    std::string Run(const std::string& line) {
        // The empty lines answer waits for Enter, so a command that pauses does not run into the
        // end of the input.
        Input("\n\n\n");
        main_->parseCommand(line);
        return Output();
    }
    // How often the host was asked for the listing of that repository path.
    int Requests(const std::string& path) {
        const std::string log = ReadWhole(File("requests.log"));
        // The closing quote makes the match cover the whole path: an empty path counts the root's
        // listings only, not those of "Version 11.3" below it.
        const std::string needle = "\"path\": \"/repos/zantro/ZantroReleases/contents/" + path + "\"";
        int n = 0;
        for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
        return n;
    }
    std::unique_ptr<FakeGitHostProcess> host_;
    std::unique_ptr<TMain> main_;
};

// The root also holds folders that are no versions, as the plugin listing further down shows. Only
// versions later than the installed 11.2 are offered, not 11.2 itself.
TEST_F(ConsoleListTest, VersionsAfterTheCurrentOne) {
    Context.CurrentVersion = "Version 11.2";
    Context.CurrentRelease = "Release1";
    EXPECT_EQ(Run("list versions"),
              "\nCurrently installed : Version 11.2/Release1\n\nAvailable Version are\n"
              "======================\n  -Version 11.3\n  -Version 11.4\n");
    EXPECT_FALSE(main_->PromptOnly);
}

// The version listing is the repository root's, also after a release listing named a version (whose folder
// holds releases, no versions).
TEST_F(ConsoleListTest, VersionsAreListedAtTheRootAfterAReleaseListing) {
    Context.CurrentVersion = "Version 11.2";
    Context.CurrentRelease = "Release1";
    Run("list release 11.3");
    Context.VersionList.clear();  // as in a run whose first listing found none
    EXPECT_EQ(Run("list versions"),
              "\nCurrently installed : Version 11.2/Release1\n\nAvailable Version are\n"
              "======================\n  -Version 11.3\n  -Version 11.4\n");
    // Each command asks for the root once: the first to find the version's folder, the second
    // because its list was cleared.
    EXPECT_EQ(Requests(""), 2);
}

// Releases are ordered by number: compared as text, "Release10" would come before "Release2" and
// be missing from the offer.
TEST_F(ConsoleListTest, ReleasesOfTheVersionAfterTheCurrentRelease) {
    Context.CurrentVersion = "Version 11.3";
    Context.CurrentRelease = "Release2";
    const std::string expected =
        "\nCurrently installed : Version 11.3/Release2\n\nAvailable Releases for Version 11.3\n"
        "=================================\n  -Version 11.3/Release3\n  -Version 11.3/Release10\n";
    EXPECT_EQ(Run("list release 11.3"), expected);
    // The list does not outlive the command, which is why the second listing below sends a new
    // request.
    EXPECT_TRUE(Context.ReleaseList.empty());
    // A second listing asks the repository again.
    EXPECT_EQ(Run("LIST RELEASE 11.3"), expected);
    EXPECT_TRUE(Context.ReleaseList.empty());
    EXPECT_EQ(Requests("Version 11.3"), 2);
}

// The release number counts only within the installed version: Release1 and Release2 of 11.4 are
// both offered although Release2 of 11.3 is installed.
TEST_F(ConsoleListTest, ReleasesOfALaterVersionAreAllOffered) {
    Context.CurrentVersion = "Version 11.3";
    Context.CurrentRelease = "Release2";
    EXPECT_EQ(Run("list release 11.4"),
              "\nCurrently installed : Version 11.3/Release2\n\nAvailable Releases for Version 11.4\n"
              "=================================\n  -Version 11.4/Release1\n  -Version 11.4/Release2\n");
}

// A version the repository lacks is answered like a mistyped command, with no heading and no empty
// list.
TEST_F(ConsoleListTest, AnUnknownVersionIsAnUnrecognisedCommand) {
    Context.CurrentVersion = "Version 11.3";
    EXPECT_EQ(Run("list release 12.0"),
              "\nError: Unrecognized command. Type 'h' or 'help' for a list of available commands.\n");
}

// The plugin listing does not filter the root's folders, so the version folders are numbered along
// with the rest. Unlike the release list, this list stays filled after the command.
TEST_F(ConsoleListTest, PluginsNumbered) {
    EXPECT_EQ(
        Run("list plugins"),
        "\nAvailable plugins\n==================\n1. DevReleases\n2. OfficialReleases\n3. SamplePlugin\n"
        "4. Version 11.2\n5. Version 11.3\n6. Version 11.4\n");
    EXPECT_EQ(Context.PluginList.size(), 6u);
    // The uninstall looks the plugin up in the installed-plugin record, not in the listing.
    EXPECT_EQ(Run("uninstall sampleplugin"), "\nError: Plugin sampleplugin is not installed\n");
}

}  // namespace
