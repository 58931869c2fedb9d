#pragma once
// Runs tests/support/fake_git_host.py on a free port of 127.0.0.1 for the time of a test, plain or
// over TLS with a self-signed certificate made for the test.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "tests/foundation/TempFolder.h"

#ifndef QO_SOURCE_DIR
#define QO_SOURCE_DIR "."
#endif

inline std::string GitFixtureRoot() {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/gitrepo";
}

struct TestCertificate {
    std::string cert;
    std::string key;
};

// A self-signed certificate for 127.0.0.1, made once per test program.
inline const TestCertificate& LoopbackCertificate() {
    static const TempFolder dir;  // removed when the test program ends
    static TestCertificate c = [] {
        TestCertificate made{dir / "cert.pem", dir / "key.pem"};
        platform::TProcessOptions options;
        options.CaptureOutput = true;
        const auto result = platform::RunAndWait(
            "openssl",
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", made.key, "-out", made.cert, "-days",
             "2", "-subj", "/CN=loopback", "-addext", "subjectAltName=IP:127.0.0.1"},
            options);
        if (result.ExitCode != 0) throw std::runtime_error("openssl failed: " + result.Output);
        return made;
    }();
    return c;
}

class FakeGitHostProcess {
public:
    struct Options {
        std::string root = GitFixtureRoot();
        std::string token;  // empty: the host checks no token
        bool tls = false;
        std::vector<std::string> faults;  // KIND=PATH
        std::string faultsFile;           // JSON faults, re-read by the host when it changes
        std::string log;                  // request log, one JSON line per request
    };

    explicit FakeGitHostProcess(const Options& options) {
        // The system interpreter starts far faster than a version-manager shim in PATH.
        const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        std::vector<std::string> args{python, std::string(QO_SOURCE_DIR) + "/tests/support/fake_git_host.py",
                                      "--root", options.root};
        if (!options.token.empty()) args.insert(args.end(), {"--token", options.token});
        if (options.tls) {
            const TestCertificate& c = LoopbackCertificate();
            args.insert(args.end(), {"--tls-cert", c.cert, "--tls-key", c.key});
        }
        for (const std::string& f : options.faults) args.insert(args.end(), {"--fault", f});
        if (!options.faultsFile.empty()) args.insert(args.end(), {"--faults", options.faultsFile});
        if (!options.log.empty()) args.insert(args.end(), {"--log", options.log});

        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        const std::string prefix = "listening on ";
        if (line.rfind(prefix, 0) != 0) {
            Stop();
            throw std::runtime_error("fake Git host did not start: '" + line + "'");
        }
        base_ = line.substr(prefix.size());
    }
    ~FakeGitHostProcess() { Stop(); }
    FakeGitHostProcess(const FakeGitHostProcess&) = delete;
    FakeGitHostProcess& operator=(const FakeGitHostProcess&) = delete;

    const std::string& BaseUrl() const { return base_; }
    // The repository root of the contents endpoint, ending with "/".
    std::string ContentsUrl() const { return base_ + "/repos/zantro/ZantroReleases/contents/"; }

private:
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    std::string base_;
};
