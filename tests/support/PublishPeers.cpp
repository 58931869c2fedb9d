/*
 * Starts two Python servers as child processes and exchanges data with them mostly through files.
 * The push service logs one JSON object per line, which Requests reads back, and finds its faults
 * in a file that Fail rewrites; only Advance talks to it over HTTP. The mail server leaves its
 * mails in a folder that Mails reads. Keys and passwords travel as files whose paths go on the
 * command line, and each destructor stops its child before removing such a file.
 */
#include "tests/support/PublishPeers.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Http.h"

namespace testsupport {

namespace {

std::string SupportDir() {
    return std::string(QO_SOURCE_DIR) + "/tests/support";
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

FakePushQueue::FakePushQueue(const std::string& dir, const std::string& cert, const std::string& key,
                             int port, const std::string& sendKey)
    : log_(dir + "/push-requests.log"), faults_(dir + "/push-faults.txt"), cert_(cert) {
    // Creates both files, or empties those an earlier service left in the same folder, before the
    // child starts; otherwise Requests would return old requests as well.
    std::ofstream(log_, std::ios::trunc);
    std::ofstream(faults_, std::ios::trunc);
    std::vector<std::string> args = {"python3",  SupportDir() + "/fake_push_queue.py",
                                     "--log",    log_,
                                     "--faults", faults_,
                                     "--port",   std::to_string(port)};
    if (!cert.empty()) args.insert(args.end(), {"--tls-cert", cert, "--tls-key", key});
    if (!sendKey.empty()) {
        keyFile_ = WriteSecretFile(sendKey);
        args.insert(args.end(), {"--send-key-file", keyFile_});
    }
    child_.Start(args, "fake push-to-queue service");
}

FakePushQueue::~FakePushQueue() {
    child_.Stop();
    if (!keyFile_.empty()) unlink(keyFile_.c_str());
}

// Reads the whole log again on each call, so a later call returns the earlier requests too. A line
// that is not JSON makes parse throw.
std::vector<PushedRequest> FakePushQueue::Requests() const {
    std::vector<PushedRequest> out;
    std::istringstream in(Slurp(log_));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto j = nlohmann::json::parse(line);
        const auto text = [&](const char* k) {
            return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
        };
        out.push_back({text("path"), text("accept"), text("content_type"), text("body"),
                       j.value("authorized", false), text("problem")});
    }
    return out;
}

std::string FakePushQueue::Advance(long long ms) {
    platform::THttpClient client;
    // The service's own certificate serves as the CA file, so no installed authority has to know
    // it.
    client.CAFile = cert_;
    client.Proxy = "";
    client.ContentType = "text/plain";
    return client.Post(UrlOf("/clock"), std::to_string(ms)).Body;
}

void FakePushQueue::Fail(const std::vector<std::string>& faults) {
    // Replaces whatever the file still lists; an empty vector leaves no faults.
    std::ofstream f(faults_, std::ios::trunc);
    for (const auto& x : faults) f << x << "\n";
}

SmtpSink::SmtpSink(const std::string& maildir, const SmtpSinkOptions& o) : maildir_(maildir) {
    // An existing folder is accepted with its contents, so .eml files already there appear in
    // Mails too.
    std::filesystem::create_directories(maildir_);
    std::vector<std::string> args = {
        "/usr/bin/python3", SupportDir() + "/smtp_sink.py", "--maildir", maildir_, "--mode", o.mode};
    if (!o.cert.empty()) args.insert(args.end(), {"--tls-cert", o.cert, "--tls-key", o.key});
    if (!o.user.empty()) {
        passwordFile_ = WriteSecretFile(o.password);
        args.insert(args.end(), {"--user", o.user, "--password-file", passwordFile_});
    }
    if (o.allowPlainAuth) args.push_back("--allow-plain-auth");
    child_.Start(args, "SMTP server");
}

SmtpSink::~SmtpSink() {
    child_.Stop();
    if (!passwordFile_.empty()) unlink(passwordFile_.c_str());
}

int SmtpSink::Port() const {
    return std::stoi(child_.Address().substr(child_.Address().rfind(':') + 1));
}

std::vector<std::string> SmtpSink::Mails() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(maildir_))
        if (e.path().extension() == ".eml") names.push_back(e.path().string());
    // Directory iteration has no set order; sorting by path gives arrival order as long as the
    // file names sort by time.
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(Slurp(n));
    return out;
}

}  // namespace testsupport
