// Listings of the Git host client against the fake Git host: versions, plugins and releases in their
// documented order, and the printed lists.
#include <gtest/gtest.h>

#include "installer/uGitManager.h"
#include "platform/Exception.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/installer/InstallerTestSupport.h"

namespace {

const char* kToken = "listing-token-1";

std::string Newlines(int n) {
    // A count below zero would turn into a huge size in this cast, so n must be zero or more.
    return std::string(static_cast<std::size_t>(n), '\n');
}

class GitListingTest : public InstallerTest {
protected:
    // Points Context at a new fake host. A token already set in the options is kept, otherwise the
    // host expects kToken. Context.AccessToken is overwritten here, so a test that wants the
    // client to send another token has to change it after this call.
    void StartHost(FakeGitHostProcess::Options options = {}) {
        if (options.token.empty()) options.token = kToken;
        host_ = std::make_unique<FakeGitHostProcess>(options);
        Context.GitUrl = host_->ContentsUrl();
        Context.AccessToken = kToken;
        Input(Newlines(20));
    }
    // Owned by the fixture, so the host lives until the test ends or until a test resets it to
    // take the host away.
    std::unique_ptr<FakeGitHostProcess> host_;
};

TEST_F(GitListingTest, VersionsAreTheVersionFoldersInListingOrder) {
    StartHost();
    TGitManager git(Context);
    git.createVersionArray();
    EXPECT_EQ(Context.VersionList,
              (std::vector<std::string>{"Version 11.2", "Version 11.3", "Version 11.4"}));
}

TEST_F(GitListingTest, EveryRootEntryIsAPlugin) {
    StartHost();
    TGitManager git(Context);
    git.initplugin();
    EXPECT_EQ(Context.PluginList, (std::vector<std::string>{"DevReleases", "OfficialReleases", "SamplePlugin",
                                                            "Version 11.2", "Version 11.3", "Version 11.4"}));
    // Built once: a second init does not ask again even when the host has gone.
    host_.reset();
    git.initplugin();
    EXPECT_EQ(Context.PluginList.size(), 6u);
}

TEST_F(GitListingTest, ReleasesFromTheCurrentVersionOnInNumericOrder) {
    StartHost();
    // The blanks around the name are deliberate: the current version must still be found in the
    // version list.
    Context.CurrentVersion = " Version 11.3 ";
    TGitManager git(Context);
    git.initversion();
    git.createPatchArray();
    // Plain text order would put Release10 between Release1 and Release2. Here it follows
    // Release3, and the releases of Version 11.4 come after all of Version 11.3.
    EXPECT_EQ(Context.ReleaseList,
              (std::vector<std::string>{"Version 11.3/Release1", "Version 11.3/Release2",
                                        "Version 11.3/Release3", "Version 11.3/Release10",
                                        "Version 11.4/Release1", "Version 11.4/Release2"}));
    EXPECT_TRUE(git.patarray.empty());
    // The numbers stand in the same order as ReleaseList: the fourth entry, Version
    // 11.3/Release10, has 10, and counting restarts at 1 with Version 11.4.
    EXPECT_EQ(git.ptArray, (std::vector<std::int32_t>{1, 2, 3, 10, 1, 2}));
}

TEST_F(GitListingTest, NoReleasesWhenTheCurrentVersionIsUnknown) {
    StartHost();
    Context.CurrentVersion = "Version 9.9";
    TGitManager git(Context);
    git.initversion();
    // The entry put in by hand shows that the list is emptied even when the current version
    // matches nothing.
    Context.ReleaseList = {"stale"};
    git.createPatchArray();
    EXPECT_TRUE(Context.ReleaseList.empty());
}

TEST_F(GitListingTest, AWrongTokenLeavesTheListEmptyWithTheErrorShown) {
    StartHost();
    // Set after StartHost, which stores the right token; the host goes on expecting kToken and
    // answers 401.
    Context.AccessToken = "not-the-token";
    TGitManager git(Context);
    git.createPluginArray();
    EXPECT_TRUE(Context.PluginList.empty());
    const std::string out = Output();
    // The listing tried is named, with the host's answer.
    EXPECT_NE(out.find("    - Error: Listing of " + Context.GitUrl + " failed: HTTP/1.1 401"),
              std::string::npos)
        << out;
    // The error may name the address and the status, but must not print the token that was sent.
    EXPECT_EQ(out.find("not-the-token"), std::string::npos);
}

TEST_F(GitListingTest, AnAnswerThatIsNotJsonEndsTheOperation) {
    FakeGitHostProcess::Options options;
    options.faults = {"notjson="};
    StartHost(options);
    TGitManager git(Context);
    // A refused listing prints an error and leaves the list empty; a body that cannot be parsed
    // leaves the method as an exception instead.
    EXPECT_THROW(git.createPluginArray(), platform::Exception);
}

TEST_F(GitListingTest, ListingsOverTlsWithTheConfiguredCertificate) {
    FakeGitHostProcess::Options options;
    options.tls = true;
    StartHost(options);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It is an ASSERT because the rest proves nothing over a plain connection.
    ASSERT_EQ(Context.GitUrl.rfind("https://", 0), 0u);
    TGitManager trusting(Context);
    // The host's own certificate serves as the authority file, which is what lets this client
    // accept the connection.
    trusting.CAFile = LoopbackCertificate().cert;
    trusting.createVersionArray();
    EXPECT_EQ(Context.VersionList.size(), 3u);

    // The three names from the first client must go, or the check for an empty list below could
    // not tell the two clients apart.
    Context.VersionList.clear();
    TGitManager untrusting(Context);  // the system's store does not know the test certificate
    untrusting.CAFile.clear();
    untrusting.createVersionArray();
    EXPECT_TRUE(Context.VersionList.empty());
    EXPECT_NE(Output().find("    - Error: Listing of " + Context.GitUrl + " failed: "), std::string::npos)
        << Output();
}

TEST_F(GitListingTest, ListOfVersionsShowsTheLaterVersions) {
    StartHost();
    Context.CurrentVersion = "Version 11.2";
    Context.CurrentRelease = "Release7";
    TGitManager git(Context);
    git.initversion();
    Input("");
    git.listOfVersions();
    EXPECT_EQ(
        Output(),
        "\nCurrently installed : Version 11.2/Release7\n\nAvailable Version are\n======================\n"
        "  -Version 11.3\n  -Version 11.4\n");
}

TEST_F(GitListingTest, ListOfVersionsAtTheLastVersionIsUpToDate) {
    StartHost();
    // Written in lower case, the name must still be recognised as the last entry, Version 11.4.
    Context.CurrentVersion = "version 11.4";
    TGitManager git(Context);
    git.initversion();
    Input("");
    git.listOfVersions();
    const std::string out = Output();
    EXPECT_NE(out.find("Your application version is Up to date\nNo versions ara available to install\n"),
              std::string::npos)
        << out;
    // Two blanks, a dash and the name are how a version is listed, so their absence shows that no
    // version was offered.
    EXPECT_EQ(out.find("  -Version"), std::string::npos);
}

TEST_F(GitListingTest, ListOfPatchesOfTheCurrentVersionStartsAfterTheCurrentRelease) {
    StartHost();
    Context.CurrentVersion = "Version 11.3";
    // The case differs from the folder name on purpose. Release2 is matched all the same, and the
    // listing goes on with Release3 and Release10.
    Context.CurrentRelease = "release2";
    TGitManager git(Context);
    git.initversion();
    git.createPatchArray();
    Input("");
    git.listOfPatches("Version 11.3");
    const std::string out = Output();
    EXPECT_NE(out.find("Available Releases for Version 11.3\n=================================\n"
                       "  -Version 11.3/Release3\n  -Version 11.3/Release10\n"),
              std::string::npos)
        << out;
    // The line break in the searched text matters: without it the text would also be found in the
    // expected line for Release10.
    EXPECT_EQ(out.find("  -Version 11.3/Release1\n"), std::string::npos);
    EXPECT_EQ(out.find("  -Version 11.4"), std::string::npos);
    EXPECT_EQ(git.patchstrlist, nullptr);

    Input("");
    // Release2 is current only within Version 11.3, so for another version nothing is skipped and
    // the list starts at Release1.
    git.listOfPatches("Version 11.4");
    EXPECT_NE(Output().find("  -Version 11.4/Release1\n  -Version 11.4/Release2\n"), std::string::npos);
}

TEST_F(GitListingTest, ListOfPluginsIsNumbered) {
    // The list is filled by hand, so no host is needed; numbering starts at 1 and follows the list
    // order.
    Context.PluginList = {"SamplePlugin", "README.md"};
    TGitManager git(Context);
    git.listOfPlugins();
    EXPECT_EQ(Output(), "\nAvailable plugins\n==================\n1. SamplePlugin\n2. README.md\n");
}

// ---- numbering and ordering, without a host

struct SortCase {
    std::vector<std::string> folders;
    std::vector<std::string> entries;
};

// InstallerTest is already the fixture base, so the parameter comes in through WithParamInterface
// rather than TestWithParam, which would bring a second test base.
class SortArrayTest : public InstallerTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortArrayTest, NumbersAndSortsReleaseFolders) {
    TGitManager git(Context);
    git.sortarray(GetParam().folders, GetParam().folders.size(), "Version 11.3");
    EXPECT_EQ(git.patarray, GetParam().entries);
    EXPECT_TRUE(git.ptcArray.empty());
}

// In the first case "Release" without a number becomes main and goes first, "Release 2" loses its
// blank, and 2 comes before 10. Leading zeros go as well: "Release07" ends as Release7.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortArrayTest,
    ::testing::Values(SortCase{{"Release10", "Release 2", "Release"},
                               {"Version 11.3/main", "Version 11.3/Release2", "Version 11.3/Release10"}},
                      SortCase{{"Release 7"}, {"Version 11.3/Release7"}},
                      SortCase{{"release7"}, {"Version 11.3/Release7"}},
                      SortCase{{"Release07"}, {"Version 11.3/Release7"}}, SortCase{{}, {}}));

TEST_F(InstallerTest, AReleaseFolderWithoutNumberFailsWithTheConversionText) {
    TGitManager git(Context);
    try {
        // "Releases" passes as a release folder, and what follows the word "Release", the "s", is
        // then converted to a number. That is why the message quotes 's' and not the whole name.
        git.sortarray({"Release1", "Releases"}, 2, "Version 11.3");
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "'s' is not a valid integer value");
    }
    // Release1 was valid and came first, yet nothing of the failed call remains in the array.
    EXPECT_TRUE(git.patarray.empty());
}

TEST_F(InstallerTest, FindIndexIgnoresCaseAndRefusesPatch0) {
    const std::vector<std::string> list{"Version 11.3/Release1", "PATCH0", "x"};
    EXPECT_EQ(TGitManager::findindex(list, "version 11.3/release1"), 0);
    EXPECT_EQ(TGitManager::findindex(list, "X"), 2);
    // PATCH0 is in the list at index 1, but findindex refuses this name in any case.
    // findpatchindex below has no such exception and returns 1.
    EXPECT_EQ(TGitManager::findindex(list, "patch0"), -1);
    EXPECT_EQ(TGitManager::findindex(list, ""), -1);
    EXPECT_EQ(TGitManager::findindex(list, "y"), -1);
    // findpatchindex takes no list: it searches the ReleaseList of the Context.
    Context.ReleaseList = list;
    TGitManager git(Context);
    EXPECT_EQ(git.findpatchindex("patch0"), 1);
    EXPECT_EQ(git.findpatchindex("none"), -1);
}

struct NaturalCase {
    const char* left;
    const char* right;
    int result;
};

class NaturalCompareTest : public ::testing::TestWithParam<NaturalCase> {};

TEST_P(NaturalCompareTest, ComparesFirstNumbersThenText) {
    EXPECT_EQ(TGitManager::NaturalCompare(GetParam().left, GetParam().right), GetParam().result);
}

// The number decides first, so 2 comes before 10. With equal numbers the text decides without
// regard to case: a7 is before B7, and Release7 is after release007 because '7' is greater than
// '0'. Text without a number comes before text with one. The last pair is too large for 64 bits
// and must still compare as numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalCompareTest,
    ::testing::Values(NaturalCase{"Release2", "Release10", -1}, NaturalCase{"Release10", "Release2", 1},
                      NaturalCase{"a7", "B7", -1}, NaturalCase{"Release7", "release007", 1},
                      NaturalCase{"x1", "abc", 1}, NaturalCase{"abc", "x1", -1}, NaturalCase{"abc", "ABC", 0},
                      NaturalCase{"abd", "abc", 1},
                      NaturalCase{"r99999999999999999999", "r100000000000000000000", -1}));

// An entry with text before its number, Release5, goes ahead of the bare numbers of its version,
// although 5 is greater than 2. The bare ones follow by value: 2, 9, 10.
TEST(GitManagerSort, SortPatchArrayOrdersByVersionThenTrailingNumber) {
    std::vector<std::string> entries{"Version 11.4/10", "Version 11.3/Release5", "Version 11.3/9",
                                     "Version 11.3/10", "Version 11.3/2"};
    TGitManager::SortPatchArray(entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"Version 11.3/Release5", "Version 11.3/2", "Version 11.3/9",
                                                 "Version 11.3/10", "Version 11.4/10"}));
}

// Git hashes a header of the word blob, the length and a zero byte before the content, so
// "hello\n" is hashed behind a length of 6. A plain SHA-1 of the content would give other values.
TEST(GitManagerSort, GitBlobShaIsGitsObjectId) {
    EXPECT_EQ(GitBlobSha(""), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
    EXPECT_EQ(GitBlobSha("hello\n"), "ce013625030ba8dba906f756967f9e9ca394464a");
}

}  // namespace

namespace {

TEST_F(GitListingTest, LookupsFillTheirListsThroughTheHooks) {
    StartHost();
    Context.CurrentVersion = "Version 11.4";
    // No list is filled by the test itself. The hooks have to be installed before the lookups,
    // which then fetch the lists they need.
    InstallGitManagerHooks(Context);
    EXPECT_EQ(FindPluginName(Context, "sampleplugin"), "SamplePlugin");
    EXPECT_EQ(FindVersionName(Context, "VERSION 11.3"), "Version 11.3");
    EXPECT_EQ(FindReleaseName(Context, "version 11.4/release2"), "Version 11.4/Release2");
    // This release exists on the host, but the list starts at the current Version 11.4, so the
    // lookup gives an empty name.
    EXPECT_EQ(FindReleaseName(Context, "Version 11.3/Release1"), "");
}

}  // namespace

namespace {

TEST_F(InstallerTest, SelectPluginAsksUntilANumberInRangeAndAnswerYOrN) {
    Context.PluginList = {"SamplePlugin", "Other"};
    // 0 and abc each bring the range message, 2 picks Other, maybe is asked again, and the capital
    // N aborts and shows the plugin list once more.
    Input("0\nabc\n2\nmaybe\nN\n");
    TGitManager git(Context);
    git.SelectPlugin(2);
    const std::string out = Output();
    EXPECT_NE(out.find("Choose the plugin number you want to install..\nGive Plugin number within range..\n"
                       "Give Plugin number within range..\nSelected plugins for Installations:\n"
                       "=====================================\n1. Other\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("[y/n]\nGive response in y or n only \nInstallation aborted...\n\nAvailable plugins\n"),
        std::string::npos)
        << out;
}

TEST_F(GitListingTest, SelectPluginWithYesPullsThePlugin) {
    StartHost();
    // The closing slash is needed, since the plugin's name is appended directly to this path
    // below.
    Context.DownloadFolder = Context.WorkingFolder + "ZantroReleases/";
    TGitManager git(Context);
    git.initplugin();
    // Number 3 is SamplePlugin, after DevReleases and OfficialReleases in the root listing.
    Input("3\ny\n");
    git.SelectPlugin(static_cast<std::int32_t>(Context.PluginList.size()));
    EXPECT_TRUE(std::filesystem::is_directory(Context.DownloadFolder + "SamplePlugin")) << Output();
    EXPECT_NE(Output().find("    - All SamplePlugin files pulled successfully."), std::string::npos)
        << Output();
}

}  // namespace
