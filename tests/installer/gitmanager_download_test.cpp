// Downloads of the Git host client against the fake Git host: whole release and plugin trees byte for
// byte, the structures-only download, and every injected fault ending in a failed download with nothing
// of the download left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "foundation/uQoLog.h"
#include "installer/uGitManager.h"
#include "platform/Strings.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/installer/InstallerTestSupport.h"

namespace fs = std::filesystem;

namespace {

// StartHost gives this value both to the fake host and to Context, so requests are accepted by
// default; tests also search the console text and the run log for it.
const char* kToken = "download-token-7";

// Relative path → bytes of every file below a folder.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
    // Keys are relative to root, so a download and its fixture compare equal although they lie in
    // different places. A missing root gives an empty map, and folders without files leave no
    // entry.
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadWhole(entry.path().string());
    return files;
}

// Matches part anywhere in the last component of a path. Folders count as well as regular files,
// and a missing root counts as no match.
bool AnyFileNamed(const fs::path& root, const std::string& part) {
    if (!fs::exists(root)) return false;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().find(part) != std::string::npos) return true;
    return false;
}

// StartHost has to run before a TGitManager is built or Local is called, because it fills the
// Context fields both depend on. A test that needs faults, TLS or another repository root sets
// them in the options first.
class GitDownloadTest : public InstallerTest {
protected:
    void StartHost(FakeGitHostProcess::Options options = {}) {
        options.token = kToken;
        // The host is created before Context is filled, since its URL is asked of the running
        // object.
        host_ = std::make_unique<FakeGitHostProcess>(options);
        Context.GitUrl = host_->ContentsUrl();
        Context.AccessToken = kToken;
        // Joined without a separator, so WorkingFolder has to end in one already.
        Context.DownloadFolder = Context.WorkingFolder + "ZantroReleases/";
        Input(std::string(50, '\n'));
    }
    fs::path Local(const std::string& path) const { return fs::path(Context.DownloadFolder) / path; }
    fs::path Fixture(const std::string& path) const { return fs::path(GitFixtureRoot()) / path; }

    // Empty until StartHost. As a fixture member it outlives the TGitManager objects local to a
    // test body.
    std::unique_ptr<FakeGitHostProcess> host_;
};

TEST_F(GitDownloadTest, AReleaseTreeArrivesWholeIntoAnEmptiedFolder) {
    StartHost();
    fs::create_directories(Local("Version 11.3/Release1/Old"));
    // A leftover from an earlier download. The comparison of whole trees below fails if it
    // survives, because gone.txt would be a key the fixture lacks.
    WriteWhole(Local("Version 11.3/Release1/Old/gone.txt").string(), "no longer in the repository");
    TGitManager git(Context);
    EXPECT_TRUE(git.pullfromgit(TInstallKind::Release, "Version 11.3/Release1")) << Output();
    const auto expected = TreeOf(Fixture("Version 11.3/Release1"));
    // Guards the comparison that follows: with a missing fixture folder, TreeOf would return an
    // empty map, and an empty download would match it.
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(TreeOf(Local("Version 11.3/Release1")), expected);  // binary files included, byte for byte
    const std::string out = Output();
    // The console shows the path relative to the release folder and with backslashes. At 34
    // characters this one is short enough to be shown uncut.
    EXPECT_NE(out.find("    - Cloning logo.png from ZantroWeb\\Webcodes\\images\\logo.png\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("    - logo.png cloned successfully.\n"), std::string::npos);
    EXPECT_NE(out.find("    - All Release1 files pulled successfully."), std::string::npos);
    EXPECT_EQ(out.find(kToken), std::string::npos);
}

TEST_F(GitDownloadTest, APluginArrivesWholeWithItsRootFiles) {
    StartHost();
    TGitManager git(Context);
    EXPECT_TRUE(git.pullfromgit(TInstallKind::Plugin, "SamplePlugin")) << Output();
    const auto expected = TreeOf(Fixture("SamplePlugin"));
    EXPECT_EQ(TreeOf(Local("SamplePlugin")), expected);
    // A key without a slash is a file directly in the plugin's folder, so this proves that the
    // tree comparison above covers root files too.
    EXPECT_TRUE(expected.count("pluginreadme.txt"));
    EXPECT_NE(Output().find("    - All SamplePlugin files pulled successfully."), std::string::npos);
}

TEST_F(GitDownloadTest, StructuresOnlyOfVersion113TakeBothStructureFolders) {
    StartHost();
    TGitManager git(Context);
    EXPECT_TRUE(git.pullStructuresfromgit("Version 11.3/Release1")) << Output();
    // The keys get their subfolder back, so a file x.trn of the first folder is expected as
    // ZantroWeb/ZantroStructures/x.trn. Since the whole release folder is compared, a file pulled
    // from anywhere else in the release fails the test.
    std::map<std::string, std::string> expected;
    for (const char* sub : {"ZantroWeb/ZantroStructures", "ZantroDeveloper/ZantroStructures"})
        for (const auto& [name, bytes] : TreeOf(Fixture(std::string("Version 11.3/Release1/") + sub)))
            expected[std::string(sub) + "/" + name] = bytes;
    EXPECT_EQ(TreeOf(Local("Version 11.3/Release1")), expected);
}

// A missing structure folder is reported but is no failure: the pull still returns true and keeps
// what the other folder gave.
TEST_F(GitDownloadTest, AStructureFolderTheReleaseDoesNotHaveIsPassedOver) {
    StartHost();
    TGitManager git(Context);
    // no developer structures in this release
    EXPECT_TRUE(git.pullStructuresfromgit("Version 11.3/Release2")) << Output();
    EXPECT_NE(Output().find(
                  "    - ZantroDeveloper/ZantroStructures is not part of Release2; nothing to pull there."),
              std::string::npos)
        << Output();
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : TreeOf(Fixture("Version 11.3/Release2/ZantroWeb/ZantroStructures")))
        expected["ZantroWeb/ZantroStructures/" + name] = bytes;
    EXPECT_EQ(TreeOf(Local("Version 11.3/Release2")), expected);
}

// A well-formed name the host does not know makes the pull return false; a malformed name, as in
// the next test, throws instead.
TEST_F(GitDownloadTest, AnUnknownPluginFailsAndLeavesNothing) {
    StartHost();
    TGitManager git(Context);
    EXPECT_FALSE(git.pullfromgit(TInstallKind::Plugin, "NoSuchPlugin"));
    EXPECT_FALSE(fs::exists(Local("NoSuchPlugin")));
    const std::string out = Output();
    EXPECT_NE(out.find("Git library not properly updated.please confirm once."), std::string::npos) << out;
    EXPECT_EQ(out.find("files pulled successfully"), std::string::npos);
}

TEST_F(GitDownloadTest, NamesThatLeaveTheFolderAreRefused) {
    StartHost();
    // One name for each reason to refuse: a parent step, a drive colon, a backslash inside a
    // component, and a release name with no slash between version and release. Each gets its own
    // manager, so no state carries over from the refused name before it.
    for (const char* name : {"Version 11.3/..", "Version 11.3/C:x", "Version 11.3/a\\b", "Version11.3"}) {
        TGitManager git(Context);
        EXPECT_THROW(git.pullfromgit(TInstallKind::Release, name), platform::Exception) << name;
    }
    TGitManager git(Context);
    EXPECT_THROW(git.pullfromgit(TInstallKind::Plugin, "../SamplePlugin"), platform::Exception);
    EXPECT_FALSE(fs::exists(Local("../SamplePlugin")));
}

// Either fault or json drives a case: when json is set, fault is not read and may be empty, as in
// FileRedirectLoop. The message is matched as a substring, so a case can pin just the stable part
// of the text.
struct FaultCase {
    const char* name;
    const char* fault;           // KIND=PATH for the host
    const char* message;         // expected on the console
    const char* json = nullptr;  // a fault the command line cannot give, as the host's faults file
};

class GitDownloadFaultTest : public GitDownloadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(GitDownloadFaultTest, EndsInAFailedDownloadWithNothingPartialLeft) {
    const FaultCase& c = GetParam();
    FakeGitHostProcess::Options options;
    if (c.json) {
        // The file has to be written before StartHost, which hands its path to the host being
        // created.
        options.faultsFile = File("faults.json");
        WriteWhole(options.faultsFile, c.json);
    } else {
        options.faults = {c.fault};
    }
    StartHost(options);
    TGitManager git(Context);
    const bool whole = git.pullfromgit(TInstallKind::Release, "Version 11.3/Release1");
    const std::string out = Output();
    EXPECT_FALSE(whole) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(
        out.find("    - Version 11.3/Release1 could not be pulled whole from GIT; nothing of it was kept."),
        std::string::npos)
        << out;
    EXPECT_EQ(out.find("files pulled successfully"), std::string::npos);
    // The release folder itself must be gone, including files that arrived intact before the fault
    // was met.
    EXPECT_FALSE(fs::exists(Local("Version 11.3/Release1")));
    // Searches the test's whole folder and not just the download folder, because a file written
    // through an escaping name would land outside the latter.
    EXPECT_FALSE(AnyFileNamed(Dir(), "evil"));
    EXPECT_FALSE(AnyFileNamed(Dir(), ".part~"));
}

// Has to be wrapped in std::string before a literal is appended, since two character pointers
// cannot be added.
const char* kWeb = "Version 11.3/Release1/ZantroWeb/Webcodes";

// The cases go from failed folder listings through failed or damaged files to listings whose names
// or paths lead elsewhere. A failed top folder gives the general library message, while a failed
// subfolder is named together with its HTTP status. The case names become test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, GitDownloadFaultTest,
    ::testing::Values(
        FaultCase{"TopFolder500", "500=Version 11.3/Release1",
                  "Git library not properly updated.please confirm once."},
        FaultCase{"SubFolder404", "404=Version 11.3/Release1/ZantroWeb/Webcodes",
                  "    - Error: Listing of Version 11.3/Release1/ZantroWeb/Webcodes failed: HTTP/1.1 404"},
        FaultCase{"SubFolderNotJson", "notjson=Version 11.3/Release1/ZantroWeb/Webcodes/images",
                  "is not a folder listing (not JSON)"},
        FaultCase{"File404", "404=Version 11.3/Release1/ZantroWeb/Webcodes/index.html", "HTTP/1.1 404"},
        FaultCase{"File500", "500=Version 11.3/Release1/ZantroVYK/VYKAPI/VYKApi.bin", "HTTP/1.1 500"},
        FaultCase{"FileTruncated", "truncate=Version 11.3/Release1/ZantroWeb/Webcodes/images/logo.png",
                  "    - Error: "},
        FaultCase{"FileCorrupt", "corrupt=Version 11.3/Release1/ZantroWeb/Webcodes/images/logo.png",
                  "The file logo.png arrived damaged"},
        FaultCase{"FileRedirectLoop", "", "    - Error: ",
                  R"({"faults": [{"kind": "redirect", "loop": true, "on": "raw",
                      "path": "Version 11.3/Release1/ZantroWeb/Webcodes/web.config"}]})"},
        FaultCase{"EscapeDotDot", "escape-dotdot=Version 11.3/Release1/ZantroWeb", "the download is refused"},
        FaultCase{"EscapeDotDotPath", "escape-dotdot-path=Version 11.3/Release1/ZantroWeb",
                  "leaves the download folder"},
        FaultCase{"EscapeAbsolute", "escape-absolute=Version 11.3/Release1", "leaves the download folder"},
        FaultCase{"EscapeSlashName", "escape-slash-name=Version 11.3/Release1/ZantroWeb/Webcodes",
                  "a name may not hold a path"},
        FaultCase{"EscapeBackslashName", "escape-backslash-name=Version 11.3/Release1/ZantroWeb/Webcodes",
                  "a name may not hold a path"},
        FaultCase{"EscapeDrive", "escape-drive=Version 11.3/Release1/ZantroWeb/KMV",
                  "leaves the download folder"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Counterpart of FileRedirectLoop: a redirect alone is no fault. Comparing the bytes shows that
// the target's content was stored and not the body of the redirect answer.
TEST_F(GitDownloadTest, ARedirectThatEndsIsFollowed) {
    FakeGitHostProcess::Options options;
    options.faults = {std::string("redirect=") + kWeb + "/index.html"};
    StartHost(options);
    TGitManager git(Context);
    EXPECT_TRUE(git.pullfromgit(TInstallKind::Release, "Version 11.3/Release1")) << Output();
    EXPECT_EQ(ReadWhole(Local(std::string(kWeb) + "/index.html").string()),
              ReadWhole(Fixture(std::string(kWeb) + "/index.html").string()));
}

TEST_F(GitDownloadTest, APluginOverTlsWithTheConfiguredCertificate) {
    FakeGitHostProcess::Options options;
    options.tls = true;
    StartHost(options);
    TGitManager git(Context);
    // The host's certificate is trusted through this manager's own CAFile, so it must be set
    // before the pull.
    git.CAFile = LoopbackCertificate().cert;
    EXPECT_TRUE(git.pullfromgit(TInstallKind::Plugin, "SamplePlugin")) << Output();
    EXPECT_EQ(TreeOf(Local("SamplePlugin")), TreeOf(Fixture("SamplePlugin")));

    TGitManager untrusting(Context);
    untrusting.CAFile.clear();
    EXPECT_FALSE(untrusting.pullfromgit(TInstallKind::Plugin, "SamplePlugin"));
    // The first manager had already put a whole copy here, so the failed second pull must also
    // leave none of the earlier download.
    EXPECT_FALSE(fs::exists(Local("SamplePlugin")));
}

TEST_F(GitDownloadTest, ALongPathIsShownByItsLast80Characters) {
    const fs::path repo = Dir() / "repo";
    // These three names and their slashes make 88 characters, and /file.txt brings the path to 97.
    // The console therefore drops the first 17 and shows three dots followed by the last 80,
    // beginning with meNumberOne. The plugin name P is not part of the shown path.
    const std::string deep =
        "AVeryLongFolderNameNumberOne/AVeryLongFolderNameNumberTwo/AVeryLongFolderNameNumberThree";
    fs::create_directories(repo / "P" / deep);
    WriteWhole((repo / "P" / deep / "file.txt").string(), "x");
    FakeGitHostProcess::Options options;
    options.root = repo.string();
    StartHost(options);
    TGitManager git(Context);
    EXPECT_TRUE(git.pullfromgit(TInstallKind::Plugin, "P")) << Output();
    const std::string display =
        platform::StringReplace(deep + "/file.txt", "/", "\\", platform::rfReplaceAll);
    // Must stop the test when it fails: for a shorter path the unsigned subtraction below would
    // wrap round and substr would throw.
    ASSERT_GT(display.size(), 80u);
    EXPECT_NE(Output().find("    - Cloning file.txt from ..." + display.substr(display.size() - 80) + "\n"),
              std::string::npos)
        << Output();
}

TEST_F(GitDownloadTest, TheRunLogNeverHoldsTheToken) {
    StartHost();
    // The log file name, the log and DebugMode are global, so the name is set before the log is
    // opened, and all three are put back at the end to keep later tests from writing here.
    InstallerLogFile = File("run.log");
    OpenInstallerLog();
    DebugMode = true;
    {
        TGitManager git(Context);
        git.createPluginArray();
        git.pullfromgit(TInstallKind::Plugin, "SamplePlugin");
        // Changed after git was built; the 401 expected in the log shows that the manager works
        // with the new value. The rejected token must stay out of the log just like the accepted
        // one.
        Context.AccessToken = "wrong-token-99";
        git.createVersionArray();  // fails with 401
    }
    // Flushed before the file is read, so that lines still buffered are part of the text searched.
    FlushInstallerLog();
    DebugMode = false;
    const std::string log = ReadWhole(File("run.log"));
    FreeInstallerLog();
    InstallerLogFile.clear();
    // These two matches prove that both the successful and the refused requests were logged.
    // Without them, an empty log would pass the token checks below.
    EXPECT_NE(log.find("Used Git URL : "), std::string::npos) << log;
    EXPECT_NE(log.find("HTTP/1.1 401"), std::string::npos) << log;
    EXPECT_EQ(log.find(kToken), std::string::npos);
    EXPECT_EQ(log.find("wrong-token-99"), std::string::npos);
}

}  // namespace
