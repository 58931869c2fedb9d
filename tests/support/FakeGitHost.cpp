/*
 * Turns the options into the command line of a Python script, runs that as a child process and
 * builds URLs from the address the child reports. The constructor settles the folder to serve,
 * Start launches the child and keeps its address, and Stop or the destructor ends it. The address
 * is empty before the first successful Start and stays as it was after Stop. A separate helper
 * runs openssl for tests over https.
 */
#include "tests/support/FakeGitHost.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

// The source tree's support folder (not __FILE__: compiles through ccache see paths relative to the build).
std::string SupportDir() {
    return std::string(QO_SOURCE_DIR) + "/tests/support";
}

// Runs argv, waits for it; returns its exit status (-1 when it could not run).
int RunAndWait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which therefore must stay unchanged until the
    // spawn; args needs at least the program name.
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Searches PATH and returns an error number instead of setting errno, hence the test of rc.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // A signal caught by the test process can interrupt the wait; without the retry the child
    // would stay unreaped and status would still read as success.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gives -1, the same as one that was never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string SampleRepositoryDir() {
    return SupportDir() + "/../fixtures/gitrepo";
}

std::string FakeGitHostScript() {
    return SupportDir() + "/fake_git_host.py";
}

FakeGitHost::FakeGitHost(FakeGitHostOptions options) : options_(std::move(options)) {
    if (options_.root.empty()) options_.root = SampleRepositoryDir();
}

FakeGitHost::~FakeGitHost() {
    Stop();
}

std::string FakeGitHost::ContentsUrl() const {
    return baseUrl_ + "/repos/zantro/ZantroReleases/contents/";
}

void FakeGitHost::Start() {
    // A second Start on a running host changes nothing, so the address stays valid.
    if (child_.Running()) return;
    std::vector<std::string> args = {"python3", FakeGitHostScript(), "--root", options_.root};
    std::string tokenFile;
    // Handed over in a private file rather than on the command line, where any process could read it.
    if (!options_.token.empty()) {
        tokenFile = WriteSecretFile(options_.token);
        args.insert(args.end(), {"--token-file", tokenFile});
    }
    if (!options_.tlsCert.empty()) args.insert(args.end(), {"--tls-cert", options_.tlsCert});
    if (!options_.tlsKey.empty()) args.insert(args.end(), {"--tls-key", options_.tlsKey});
    if (!options_.faultsFile.empty()) args.insert(args.end(), {"--faults", options_.faultsFile});
    if (!options_.logFile.empty()) args.insert(args.end(), {"--log", options_.logFile});
    // The option is repeated for each fault: "500=a" and "404=b" become --fault 500=a --fault
    // 404=b.
    for (auto& f : options_.faults) args.insert(args.end(), {"--fault", f});
    if (options_.scratch) args.push_back("--scratch");
    // The token file has to go on both ways out, so a failed start deletes it before passing the
    // exception on.
    try {
        child_.Start(args, "fake Git host");
    } catch (...) {
        if (!tokenFile.empty()) unlink(tokenFile.c_str());
        throw;
    }
    if (!tokenFile.empty()) unlink(tokenFile.c_str());  // read by the host before it listens
    baseUrl_ = child_.Address();
}

void FakeGitHost::Stop() {
    child_.Stop();
}

void MakeSelfSignedCertificate(const std::string& dir, std::string& certPath, std::string& keyPath) {
    certPath = dir + "/cert.pem";
    keyPath = dir + "/key.pem";
    // The address is also given as a subjectAltName because TLS clients match an IP address
    // against that entry; -nodes leaves the key without a passphrase, so a server can load it
    // unattended. Both path arguments are already set if this fails.
    int rc = RunAndWait({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath,
                         "-out", certPath, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                         "subjectAltName=IP:127.0.0.1"});
    if (rc != 0) throw std::runtime_error("openssl could not make a test certificate in " + dir);
}

}  // namespace testsupport
