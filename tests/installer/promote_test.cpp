// Promotion of a release from the development area to the official area of the release repository,
// against the fake Git host serving a copy of the sample repository.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "foundation/uQoLog.h"
#include "installer/VuVurizuruv18.h"
#include "installer/uGitManager.h"
#include "installer/uPatchInstallation.h"
#include "platform/Json.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/installer/InstallerTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The fake host expects this token and the context carries it, so token_ok in the request log is
// true only for requests that pass it on. A test also searches the run log for this text, which
// must not be there.
const char* kToken = "promote-token-3";
const char* kSuccess = "Patch pushed to official release folder in Git successfully..!";

// Maps each file's path below root to its bytes, so two folders compare equal only if they hold
// the same files with the same content. Empty folders leave no trace in the map, and a missing
// root gives an empty map: two missing folders would compare equal too, so a test should make sure
// that its source is not empty.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    // rfind with position 0 looks at the start of the name only: ".put-1" is left out, "a.put-1"
    // stays in.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename().string().rfind(".put-", 0) != 0)
            files[fs::relative(entry.path(), root).string()] = ReadWhole(entry.path().string());
    return files;
}

// Counts matches that do not overlap, since the search goes on behind the last match: "aa" is
// found twice in "aaaa". The part must not be empty, or the search would not move on.
int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// One line of the host's request log. Requests() fills it by position, so the order of the members
// has to match the braces there.
struct TRequest {
    std::string method;
    std::string path;
    int status = 0;
    bool tokenOk = false;
};

// Gives each test its own copy of the sample repository, which the host serves and writes to, so
// results can be checked on disk as well as in the request log. A test calls StartHost before its
// first command, because the address and the token are put into Context there. main_ is built
// earlier, so the tests rely on it seeing those later changes.
class PromoteTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        repo_ = Dir() / "repo";
        fs::copy(GitFixtureRoot(), repo_, fs::copy_options::recursive);
        // A development release with a sub-folder, a main line, and a release of an unlisted version.
        Add("DevReleases/Patches/Version 11.3/Release12/ZantroWeb/Webcodes/index.html",
            "<p>release 12</p>\n");
        // Release12 now has files at two depths below ZantroWeb and one at its top, three in all,
        // which is the count the tests expect. The CR LF in readme.txt would show a copy that
        // changes line ends.
        Add("DevReleases/Patches/Version 11.3/Release12/ZantroWeb/Webcodes/js/app.js", "var x = 12;\n");
        Add("DevReleases/Patches/Version 11.3/Release12/readme.txt", "Release twelve\r\n");
        Add("DevReleases/Patches/Version 11.3/Main/main.txt", "main line\n");
        Add("DevReleases/Patches/Version 9.9/Release1/old.txt", "old version\n");
    }
    void TearDown() override {
        // The host goes first because it serves and logs inside the test's folder, which belongs
        // to the base class.
        host_.reset();
        InstallerTest::TearDown();
    }

    void Add(const std::string& path, const std::string& bytes) {
        fs::create_directories((repo_ / path).parent_path());
        WriteWhole((repo_ / path).string(), bytes);
    }
    // A fault is written as kind=path, such as "500=" or "redirect=" before a path in the
    // repository. The path decides which side is hit: one below DevReleases disturbs reading the
    // source, one below OfficialReleases disturbs writing the target.
    void StartHost(std::vector<std::string> faults = {}, bool tls = false) {
        FakeGitHostProcess::Options options;
        options.tls = tls;
        options.root = repo_.string();
        options.token = kToken;
        options.faults = std::move(faults);
        options.log = File("requests.log");
        host_ = std::make_unique<FakeGitHostProcess>(options);
        // The address comes from the running host, so this has to follow its start.
        Context.GitUrl = host_->ContentsUrl();
        Context.AccessToken = kToken;
        Context.CurrentVersion = "Version 11.3";
        Context.CurrentRelease = "Release1";
        // Twenty empty lines are ready as input, so a question asked on the way gets an empty
        // answer.
        Input(std::string(20, '\n'));
    }
    // Reads the log anew on each call, one JSON object a line, so the result covers what was
    // logged up to that moment.
    std::vector<TRequest> Requests() const {
        std::vector<TRequest> requests;
        std::istringstream in(ReadWhole(File("requests.log")));
        for (std::string line; std::getline(in, line);) {
            const platform::TJSONValue v = platform::ParseJSON(line);
            // The type is checked first, so a token_ok that is not a boolean counts as a missing
            // token and is not read as one.
            requests.push_back({v["method"].get<std::string>(), v["path"].get<std::string>(),
                                v["status"].get<int>(),
                                v["token_ok"].is_boolean() && v["token_ok"].get<bool>()});
        }
        return requests;
    }
    // Counts the writes asked for, whatever status they got, so a refused PUT counts as well. The
    // path must match in full and is given unencoded, with its spaces.
    int Puts(const std::string& repoPath) const {
        int n = 0;
        for (const TRequest& r : Requests())
            if (r.method == "PUT" && r.path == "/repos/zantro/ZantroReleases/contents/" + repoPath) ++n;
        return n;
    }
    std::map<std::string, std::string> Tree(const std::string& path) const { return TreeOf(repo_ / path); }
    // Runs the command with the run log on and answers the log's text.
    std::string PromoteLogged(const std::string& command) {
        // The file name must be set before the log is opened, and debug mode must be on before the
        // command runs. Afterwards both are put back, so that later commands do not log here.
        InstallerLogFile = File("run.log");
        OpenInstallerLog();
        DebugMode = true;
        main_.handlereleasecommand(command);
        // Without the flush, text still held in a buffer could be absent from the file read below.
        FlushInstallerLog();
        DebugMode = false;
        const std::string log = ReadWhole(File("run.log"));
        FreeInstallerLog();
        InstallerLogFile.clear();
        return log;
    }

    fs::path repo_;
    std::unique_ptr<FakeGitHostProcess> host_;
    TMain main_{Context};
};

TEST_F(PromoteTest, TheReleaseNameIsCapitalisedAndTheWholeTreeArrivesBelowTheOfficialArea) {
    StartHost();
    main_.handlereleasecommand("promote 11.3 release12");
    const auto source = Tree("DevReleases/Patches/Version 11.3/Release12");
    // Stops here if the source is not complete, as the comparison below would also pass for two
    // empty trees.
    ASSERT_EQ(source.size(), 3u);
    EXPECT_EQ(Tree("OfficialReleases/Patches/Version 11.3/Release12"), source);
    EXPECT_EQ(Output(), std::string("\n") + kSuccess + "\n");
    // One write per file, every request with the token.
    EXPECT_EQ(Puts("OfficialReleases/Patches/Version 11.3/Release12/ZantroWeb/Webcodes/js/app.js"), 1);
    for (const TRequest& r : Requests()) EXPECT_TRUE(r.tokenOk) << r.method << " " << r.path;
}

// The first letter becomes a capital and the others small, so RELEASE12 turns into Release12. The
// second check needs a file system that tells upper from lower case.
TEST_F(PromoteTest, ReleaseNamesInAnyCaseReachTheSameFolder) {
    StartHost();
    main_.handlereleasecommand("promote 11.3 RELEASE12");
    EXPECT_EQ(Tree("OfficialReleases/Patches/Version 11.3/Release12").size(), 3u);
    EXPECT_FALSE(fs::exists(repo_ / "OfficialReleases/Patches/Version 11.3/RELEASE12"));
}

// The second push writes the same bytes again, so the tree looks as it would after one. Only the
// request log and the output show it: one file, two PUTs, two success lines.
TEST_F(PromoteTest, TheMainLineOfAListedVersionIsPushedTwice) {
    StartHost();
    main_.handlereleasecommand("promote 11.3 MAIN");
    EXPECT_EQ(Tree("OfficialReleases/Patches/Version 11.3/Main"),
              Tree("DevReleases/Patches/Version 11.3/Main"));
    EXPECT_EQ(Puts("OfficialReleases/Patches/Version 11.3/Main/main.txt"), 2);
    EXPECT_EQ(Occurrences(Output(), kSuccess), 2);
}

// "Version " is put before the number here too, so 9.9 leads to the folder "Version 9.9". Unlike
// the main line above, it gets a single push.
TEST_F(PromoteTest, AnUnlistedVersionIsStillPushedOnceAsTyped) {
    StartHost();
    main_.handlereleasecommand("promote 9.9 release1");
    EXPECT_EQ(Tree("OfficialReleases/Patches/Version 9.9/Release1"),
              Tree("DevReleases/Patches/Version 9.9/Release1"));
    EXPECT_EQ(Puts("OfficialReleases/Patches/Version 9.9/Release1/old.txt"), 1);
    EXPECT_EQ(Occurrences(Output(), kSuccess), 1);
}

// The contents API wants the hash of the blob being replaced. index.html exists on both sides with
// different bytes, so the logged hash tells which one was sent; VYKApi.bin is the new file and
// goes out with the hash of its source.
TEST_F(PromoteTest, AnExistingFileIsWrittenWithItsOwnHashANewOneWithTheSourceHash) {
    StartHost();
    const std::string official =
        "OfficialReleases/Patches/Version 11.3/Release4/ZantroWeb/Webcodes/index.html";
    // Taken before the command runs, because the promotion overwrites this file.
    const std::string oldSha = GitBlobSha(ReadWhole((repo_ / official).string()));
    const std::string newSha = GitBlobSha(ReadWhole(
        (repo_ / "DevReleases/Patches/Version 11.3/Release4/ZantroWeb/Webcodes/index.html").string()));
    const std::string vykSha = GitBlobSha(ReadWhole(
        (repo_ / "DevReleases/Patches/Version 11.3/Release4/ZantroVYK/VYKAPI/VYKApi.bin").string()));
    ASSERT_NE(oldSha, newSha);

    const std::string log = PromoteLogged("promote 11.3 Release4");
    EXPECT_EQ(Tree("OfficialReleases/Patches/Version 11.3/Release4"),
              Tree("DevReleases/Patches/Version 11.3/Release4"));
    EXPECT_EQ(Output(), std::string("\n") + kSuccess + "\n");
    EXPECT_NE(
        log.find("Json payload for index.html {\"message\":\"Moving file\",\"sha\":\"" + oldSha + "\"}"),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find("Json payload for VYKApi.bin {\"message\":\"Moving file\",\"sha\":\"" + vykSha + "\"}"),
        std::string::npos)
        << log;
    // Neither the file content nor the token reaches the run log.
    EXPECT_EQ(log.find("\"content\""), std::string::npos);
    EXPECT_EQ(log.find(kToken), std::string::npos);
    EXPECT_NE(log.find("pushfoldertoOr function started.."), std::string::npos);
    EXPECT_NE(log.find("pushfoldertoOr function ends.."), std::string::npos);
}

// A failed write is noted and the loop goes on: of three files two arrive, and the output gives
// the count and the name relative to the release. The success line must then be absent, even
// though most of the files were written.
TEST_F(PromoteTest, AFailedWriteIsReportedAsFailureAndTheOtherFilesAreStillWritten) {
    StartHost({"500=OfficialReleases/Patches/Version 11.3/Release12/readme.txt"});
    const std::string log = PromoteLogged("promote 11.3 release12");
    const auto official = Tree("OfficialReleases/Patches/Version 11.3/Release12");
    EXPECT_EQ(official.size(), 2u);
    EXPECT_EQ(official.count("readme.txt"), 0u);
    const std::string out = Output();
    EXPECT_EQ(out.find(kSuccess), std::string::npos) << out;
    EXPECT_NE(
        out.find("Patch was not pushed to official release folder in Git completely: 1 file(s) could not "
                 "be written.\n    - readme.txt\n"),
        std::string::npos)
        << out;
    EXPECT_NE(log.find("Error while pushing readme.txt: HTTP/1.1 500"), std::string::npos) << log;
    EXPECT_NE(log.find("    - readme.txt"), std::string::npos) << log;
}

// The message shows the name after its capital was set, Release77, and no empty folder is left in
// the official area.
TEST_F(PromoteTest, AMissingSourceFolderEndsWithTheReleaseError) {
    StartHost();
    main_.handlereleasecommand("promote 11.3 release77");
    EXPECT_EQ(Output(),
              "Error While releasing Version 11.3 Release77\n"
              "Please confirm given release is avaialable in git or not\n");
    EXPECT_FALSE(fs::exists(repo_ / "OfficialReleases/Patches/Version 11.3/Release77"));
}

// Reading is stricter than writing: a source file that cannot be read ends the run with the same
// message as a missing release. Nothing is rolled back, so the two files already written stay.
TEST_F(PromoteTest, AFailedSourceReadEndsThePromotionAndKeepsWhatWasWritten) {
    StartHost({"500=DevReleases/Patches/Version 11.3/Release12/readme.txt"});
    main_.handlereleasecommand("promote 11.3 release12");
    EXPECT_EQ(Output(),
              "Error While releasing Version 11.3 Release12\n"
              "Please confirm given release is avaialable in git or not\n");
    // The folder listed before the file was copied; the file and nothing after it.
    const auto official = Tree("OfficialReleases/Patches/Version 11.3/Release12");
    EXPECT_EQ(official.size(), 2u);
    EXPECT_EQ(official.count("readme.txt"), 0u);
}

// Several spaces count as one separator, so 11.3 is still read as the version. The release is
// empty, which leaves the blank at the end of the first line.
TEST_F(PromoteTest, AMissingReleaseNameIsReported) {
    StartHost();
    main_.handlereleasecommand("promote   11.3");
    EXPECT_EQ(Output(),
              "Error While releasing Version 11.3 \n"
              "Please confirm given release is avaialable in git or not\n");
}

// One redirect meets the folder listing and the other a file's content, so both kinds of read are
// covered.
TEST_F(PromoteTest, RedirectsAreFollowed) {
    StartHost({"redirect=DevReleases/Patches/Version 11.3/Release12",
               "redirect=DevReleases/Patches/Version 11.3/Release12/readme.txt"});
    main_.handlereleasecommand("promote 11.3 release12");
    EXPECT_EQ(Tree("OfficialReleases/Patches/Version 11.3/Release12").size(), 3u);
    EXPECT_EQ(Output(), std::string("\n") + kSuccess + "\n");
}

TEST_F(PromoteTest, OverTlsTheHostIsVerifiedAgainstTheConfiguredCertificates) {
    StartHost({}, true);
    // DefaultCAFile is static and shared with the other tests of this process, so it is saved here
    // and put back below. The checks in between are EXPECTs, as a failing ASSERT would leave the
    // function before the old value is restored.
    const std::string saved = TGitManager::DefaultCAFile;
    TGitManager::DefaultCAFile = LoopbackCertificate().cert;
    main_.handlereleasecommand("promote 11.3 release12");
    EXPECT_EQ(Tree("OfficialReleases/Patches/Version 11.3/Release12").size(), 3u);
    EXPECT_EQ(Output(), std::string("\n") + kSuccess + "\n");

    // A host whose certificate is not trusted gets no request through.
    TGitManager::DefaultCAFile = "/etc/ssl/certs/ca-certificates.crt";
    Input("");
    // Main has not been promoted in this copy, so its absence from the official area afterwards
    // proves that nothing was written.
    main_.handlereleasecommand("promote 11.3 MAIN");
    TGitManager::DefaultCAFile = saved;
    EXPECT_EQ(Output(),
              "Error While releasing Version 11.3 Main\n"
              "Please confirm given release is avaialable in git or not\n");
    EXPECT_FALSE(fs::exists(repo_ / "OfficialReleases/Patches/Version 11.3/Main"));
}

// The quotes are taken off, leaving an empty name. In "../Release4" the first character is a dot,
// which has no capital, and the rest becomes small, hence "../release4" in the message. Both are
// turned down before any PUT.
TEST_F(PromoteTest, AnEmptyOrPathLikeReleaseNameIsRefused) {
    StartHost();
    main_.handlereleasecommand("promote 11.3 \"\"");
    main_.handlereleasecommand("promote 11.3 ../Release4");
    EXPECT_EQ(Output(),
              "Error While releasing Version 11.3 \n"
              "Please confirm given release is avaialable in git or not\n"
              "Error While releasing Version 11.3 ../release4\n"
              "Please confirm given release is avaialable in git or not\n");
    EXPECT_EQ(Puts("OfficialReleases/Patches/Version 11.3/Release4/ZantroWeb/Webcodes/index.html"), 0);
    for (const TRequest& r : Requests()) EXPECT_NE(r.method, "PUT") << r.path;
}

// Works byte by byte on a single segment, so a slash is encoded too and cannot split the path. A
// percent sign becomes %25, which means that text already encoded would be encoded twice. The two
// UTF-8 bytes of an accented e give two escapes.
TEST(UrlPathSegment, EncodesEverythingButUnreservedCharacters) {
    EXPECT_EQ(UrlPathSegment("Version 11.3"), "Version%2011.3");
    EXPECT_EQ(UrlPathSegment("a#b?c/d%e"), "a%23b%3Fc%2Fd%25e");
    EXPECT_EQ(UrlPathSegment("Release-1_x~"), "Release-1_x~");
    EXPECT_EQ(UrlPathSegment("\xC3\xA9"), "%C3%A9");
}

}  // namespace
