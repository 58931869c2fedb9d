#pragma once
// nginx before service hosts on 127.0.0.1, set up from the README's own proxy block: the tests of the
// README's deployment read the block from the file and run it with their hosts' ports, so that what the
// README tells a user is what runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/support/SourceTree.h"

namespace hostnginx {

// The README's lines for hosts that speak TLS themselves (the "proxy_" lines of the TLS part's block, from
// "proxy_pass https://qo;" on), which take the place of the block's "proxy_pass http://qo;".
inline std::vector<std::string> ReadmeTlsLines() {
    const std::string readme = platform::ReadFileBytes(testsupport::SourcePath("README.md"));
    const size_t tls = readme.find("**TLS.**");
    const size_t from = readme.find("\n        proxy_pass https://qo;\n", tls == std::string::npos ? 0 : tls);
    std::vector<std::string> lines;
    if (tls == std::string::npos || from == std::string::npos) {
        ADD_FAILURE() << "README.md holds no lines for hosts that speak TLS";
        return lines;
    }
    for (const std::string& line : platform::SplitString(readme.substr(from + 1), "\n")) {
        if (line.rfind("        proxy_", 0) != 0) break;
        lines.push_back(line);
    }
    return lines;
}

// The README's proxy block (from "upstream qo {" to the end of its server block), as the deployment part
// gives it: with `hosts` on 127.0.0.1 in place of its example servers (each with the example's parameters)
// and plain HTTP on 127.0.0.1:`port` in place of its TLS listener. With `tlsLines`, those lines (the
// README's for hosts that speak TLS) in place of its "proxy_pass http://qo;".
inline std::string ReadmeProxyBlock(const std::vector<int>& hosts, int port,
                                    const std::vector<std::string>& tlsLines = {}) {
    const std::string readme = platform::ReadFileBytes(testsupport::SourcePath("README.md"));
    const size_t from = readme.find("\n    upstream qo {\n");
    const size_t server = readme.find("\n    server {\n", from == std::string::npos ? 0 : from);
    const size_t to = readme.find("\n    }\n", server == std::string::npos ? 0 : server);
    if (from == std::string::npos || server == std::string::npos || to == std::string::npos) {
        ADD_FAILURE() << "README.md holds no proxy block";
        return {};
    }
    std::string block, servers;
    static const std::regex example(R"(^\s*server \d+\.\d+\.\d+\.\d+:\d+( .*;)$)");
    for (const std::string& line : platform::SplitString(readme.substr(from + 1, to + 7 - from - 1), "\n")) {
        std::smatch m;
        if (std::regex_match(line, m, example)) {
            if (servers.empty())
                for (const int p : hosts)
                    servers += "        server 127.0.0.1:" + std::to_string(p) + m[1].str() + "\n";
            continue;
        }
        if (line.find("ssl_certificate") != std::string::npos) continue;
        if (line.find("listen 443 ssl;") != std::string::npos) {
            block += "        listen 127.0.0.1:" + std::to_string(port) + ";\n";
            continue;
        }
        if (!tlsLines.empty() && platform::Trim(line) == "proxy_pass http://qo;") {
            for (const std::string& tls : tlsLines)
                block += line.substr(0, line.find('p')) + platform::Trim(tls) + "\n";
            continue;
        }
        block += line + "\n";
        if (line == "    upstream qo {") block += "\x01";  // where the servers go
    }
    return platform::StringReplace(block, "\x01", servers);
}

// The seconds of the README's `fail_timeout`: how long the proxy leaves out a host it could not reach.
inline int ReadmeFailTimeout() {
    const std::string readme = platform::ReadFileBytes(testsupport::SourcePath("README.md"));
    std::smatch m;
    static const std::regex timeout(R"(fail_timeout=(\d+)s)");
    return std::regex_search(readme, m, timeout) ? std::stoi(m[1].str()) : -1;
}

// nginx as a process of the test on 127.0.0.1 with the README's proxy block, requests passed in turn to the
// hosts; its upstream connections are kept open for less time than the hosts' IdleSeconds. `tlsLines`: as
// for ReadmeProxyBlock.
class Nginx {
public:
    Nginx(const std::vector<int>& hosts, const std::string& folder,
          const std::vector<std::string>& tlsLines = {})
        : port_(hosttest::FreePort()), folder_(folder) {
        const std::string conf = folder + "/nginx.conf";
        platform::WriteFileBytes(
            conf, "daemon off;\nworker_processes 1;\npid " + folder + "/nginx.pid;\nerror_log " + folder +
                      "/error.log warn;\nevents { worker_connections 1024; }\nhttp {\n    access_log off;\n"
                      "    client_body_temp_path " +
                      folder + "/body;\n    proxy_temp_path " + folder + "/proxy;\n    fastcgi_temp_path " +
                      folder + "/fastcgi;\n    uwsgi_temp_path " + folder + "/uwsgi;\n    scgi_temp_path " +
                      folder + "/scgi;\n    client_body_buffer_size 1m;\n    proxy_max_temp_file_size 0;\n" +
                      ReadmeProxyBlock(hosts, port_, tlsLines) + "}\n");
        const std::vector<std::string> args = {"/usr/sbin/nginx",     "-p", folder, "-e",
                                               folder + "/error.log", "-c", conf};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        for (int i = 0; i < 100 && pid_ > 0; ++i) {
            const int fd = hosttest::Connect(port_);
            if (fd >= 0) {
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "nginx did not start: " << hosttest::Shell("cat " + folder + "/error.log").first;
    }
    ~Nginx() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string ErrorLog() const { return folder_ + "/error.log"; }

private:
    int port_;
    std::string folder_;
    pid_t pid_ = -1;
};

}  // namespace hostnginx
