#include "tests/support/FakeGitHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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
    if (pid_ > 0) return;
    std::vector<std::string> args = {"python3", FakeGitHostScript(), "--root", options_.root};
    std::string tokenFile;
    if (!options_.token.empty()) {
        // Handed over in a private file rather than on the command line, where any process could read it.
        char name[] = "/tmp/fakegit-token-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) throw std::runtime_error("fake Git host: cannot create the token file");
        std::string line = options_.token + "\n";
        bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        close(fd);
        tokenFile = name;
        if (!ok) {
            unlink(name);
            throw std::runtime_error("fake Git host: cannot write the token file");
        }
        args.insert(args.end(), {"--token-file", tokenFile});
    }
    if (!options_.tlsCert.empty()) args.insert(args.end(), {"--tls-cert", options_.tlsCert});
    if (!options_.tlsKey.empty()) args.insert(args.end(), {"--tls-key", options_.tlsKey});
    if (!options_.faultsFile.empty()) args.insert(args.end(), {"--faults", options_.faultsFile});
    if (!options_.logFile.empty()) args.insert(args.end(), {"--log", options_.logFile});
    for (auto& f : options_.faults) args.insert(args.end(), {"--fault", f});
    if (options_.scratch) args.push_back("--scratch");

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("fake Git host: pipe failed");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        if (!tokenFile.empty()) unlink(tokenFile.c_str());
        throw std::runtime_error(std::string("fake Git host: cannot start python3: ") + std::strerror(rc));
    }
    pid_ = pid;

    // Read the listening line, for at most 20 seconds.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool done = false;
    while (!done) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char c;
        ssize_t got = read(out[0], &c, 1);
        if (got <= 0) break;
        if (c == '\n') {
            done = true;
        } else {
            line += c;
        }
    }
    close(out[0]);  // later output of the host is not read; it prints nothing more on stdout
    if (!tokenFile.empty()) unlink(tokenFile.c_str());  // read by the host before it listens
    const std::string prefix = "listening on ";
    if (!done || line.compare(0, prefix.size(), prefix) != 0) {
        Stop();
        throw std::runtime_error("fake Git host did not start (got '" + line + "')");
    }
    baseUrl_ = line.substr(prefix.size());
}

void FakeGitHost::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void MakeSelfSignedCertificate(const std::string& dir, std::string& certPath, std::string& keyPath) {
    certPath = dir + "/cert.pem";
    keyPath = dir + "/key.pem";
    int rc = RunAndWait({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath,
                         "-out", certPath, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                         "subjectAltName=IP:127.0.0.1"});
    if (rc != 0) throw std::runtime_error("openssl could not make a test certificate in " + dir);
}

}  // namespace testsupport
