#pragma once
// Runs tests/support/fake_git_host.py as a child process for a test: a Git host's contents API on
// 127.0.0.1 serving a folder (by default the sample repository tests/fixtures/gitrepo).
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/ChildServer.h"

namespace testsupport {

struct FakeGitHostOptions {
    std::string root;     // folder served; empty: the sample repository fixture
    std::string token;    // bearer token the contents API requires; empty: no check
    std::string tlsCert;  // PEM certificate and key for https; both or neither
    std::string tlsKey;
    std::string faultsFile;           // JSON faults file, re-read by the host whenever it changes
    std::string logFile;              // request log, one JSON line per request
    std::vector<std::string> faults;  // "KIND=PATH" faults, e.g. "500=Version 11.3/Release2"
    bool scratch = true;              // serve a temporary copy, so that writes leave the root alone
};

class FakeGitHost {
public:
    explicit FakeGitHost(FakeGitHostOptions options = {});
    ~FakeGitHost();
    FakeGitHost(const FakeGitHost&) = delete;
    FakeGitHost& operator=(const FakeGitHost&) = delete;

    // Starts the host and waits for its listening line; throws std::runtime_error on failure.
    void Start();
    void Stop();
    bool Running() const { return child_.Running(); }

    // "http://127.0.0.1:PORT" (or https).
    const std::string& BaseUrl() const { return baseUrl_; }
    // The repository root of the contents API, ending with "/".
    std::string ContentsUrl() const;
    const FakeGitHostOptions& Options() const { return options_; }

private:
    FakeGitHostOptions options_;
    ChildServer child_;
    std::string baseUrl_;
};

// The folder of the sample repository fixture and the host's script.
std::string SampleRepositoryDir();
std::string FakeGitHostScript();

// Writes a self-signed certificate for 127.0.0.1 (cert.pem, key.pem) into dir with the openssl tool;
// throws std::runtime_error when that fails.
void MakeSelfSignedCertificate(const std::string& dir, std::string& certPath, std::string& keyPath);

}  // namespace testsupport
