/*
 * Starts Python peer scripts as child processes, with their settings on the command line except
 * for the FTP password, which goes through a file kept as long as the server object. The SOAP
 * service reports its calls through a log file of one JSON object per line, which is parsed afresh
 * at each request for them.
 */
#include "tests/support/TransferPeers.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/FakeGitHost.h"

namespace testsupport {

namespace {

std::string SupportDir() {
    return std::string(QO_SOURCE_DIR) + "/tests/support";
}

}  // namespace

FtpServer::FtpServer(const FtpServerOptions& o) : passwordFile_(WriteSecretFile(o.password)) {
    std::vector<std::string> args = {"/usr/bin/python3", SupportDir() + "/ftp_server.py",
                                     "--root",           o.root,
                                     "--user",           o.user,
                                     "--password-file",  passwordFile_};
    if (!o.tlsCert.empty()) args.insert(args.end(), {"--tls-cert", o.tlsCert, "--tls-key", o.tlsKey});
    try {
        child_.Start(args, "FTP server");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the password file is removed
        // here before the error goes on.
        unlink(passwordFile_.c_str());
        throw;
    }
}

FtpServer::~FtpServer() {
    child_.Stop();
    unlink(passwordFile_.c_str());
}

int FtpServer::Port() const {
    // Taking the last colon keeps an earlier one, such as that of a scheme prefix, out of the
    // number.
    return std::stoi(child_.Address().substr(child_.Address().rfind(':') + 1));
}

TlsFtpServer::TlsFtpServer(const std::string& dir) : served(dir + "/served") {
    // Fills cert and key, so it has to come before the options below copy them.
    MakeSelfSignedCertificate(dir, cert, key);
    std::filesystem::create_directories(served);
    server = std::make_unique<FtpServer>(FtpServerOptions{served, "tester", "secret", cert, key});
}

bool TlsFtpServer::Available() {
    return std::filesystem::exists("/usr/lib/python3/dist-packages/OpenSSL");
}

FakeSoapService::FakeSoapService(const std::string& dir, const std::string& ns)
    : log_(dir + "/soap-requests.log") {
    // Empties the log before the child starts, so that calls from an earlier service in the same
    // folder are not returned.
    std::ofstream(log_, std::ios::trunc);
    child_.Start({"/usr/bin/python3", SupportDir() + "/fake_soap_service.py", "--log", log_, "--ns", ns},
                 "fake SOAP service");
}

std::vector<SoapRequest> FakeSoapService::Requests() const {
    std::vector<SoapRequest> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto j = nlohmann::json::parse(line);
        out.push_back({j["path"].get<std::string>(), j["soap_action"].get<std::string>(),
                       j["content_type"].get<std::string>(), j["body"].get<std::string>()});
    }
    return out;
}

}  // namespace testsupport
