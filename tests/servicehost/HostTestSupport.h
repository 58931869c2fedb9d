#pragma once
// Helpers of the service host's tests: the built host program, shell commands (curl, openssl) and a raw
// HTTP client for what curl cannot do (trickle bytes, hold a request half-sent, connect from another
// loopback address).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

// The host program: QO_SERVICE_PROGRAM when set (scripts/test runs the concurrency cases against a host
// built with ThreadSanitizer), else the one built beside the tests.
inline std::string Program() {
    namespace fs = std::filesystem;
    if (const char* other = std::getenv("QO_SERVICE_PROGRAM"); other && *other) return other;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "servicehost" / "qo_service")
        .string();
}

// The standard output of a shell command and its exit status.
inline std::pair<std::string, int> Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {"", -1};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The command line that starts the host on `folder` on a free port, with environment settings
// ("NAME=value") added, when `log` names a file its log (standard error) also appended to that file, and
// when `cwd` names a folder that folder as the host's current folder.
inline std::vector<std::string> HostCommand(const std::string& folder,
                                            const std::vector<std::string>& env = {},
                                            const std::string& log = "", const std::string& cwd = "") {
    if (env.empty() && log.empty() && cwd.empty()) return {Program(), "--folder", folder, "--port", "0"};
    std::string line = cwd.empty() ? "exec env" : "cd '" + cwd + "' && exec env";
    for (const std::string& e : env) line += " '" + e + "'";
    line += " '" + Program() + "' --folder '" + folder + "' --port 0";
    if (!log.empty()) line += " 2> >(tee -a '" + log + "' >&2)";
    return {"/bin/bash", "-c", line};
}

// The text of a file once it holds `text` (at most `ms` milliseconds later): a host's log reaches its file
// through a pipe.
inline std::string FileOnceItHolds(const std::string& path, const std::string& text, int ms = 3000) {
    std::string bytes;
    for (int waited = 0; waited <= ms; waited += 50) {
        bytes.clear();
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
            std::fclose(f);
        }
        if (bytes.find(text) != std::string::npos) break;
        usleep(50000);
    }
    return bytes;
}

// Sets a file's last write `seconds` into the past: as if it were last written then.
inline void SetAge(const std::string& path, int64_t seconds) {
    timespec times[2]{};
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= static_cast<time_t>(seconds);
    times[0] = times[1];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Whether bytes are a well-formed XML 1.0 document to a strict parser (Python's expat).
inline bool WellFormedXml(const std::string& bytes, const std::string& scratchFile) {
    FILE* f = std::fopen(scratchFile.c_str(), "wb");
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return Shell("python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" +
                 scratchFile + "' 2>/dev/null")
               .second == 0;
}

// Every file and folder below `folder` (paths relative to it, sorted), leaving out those under `except`.
inline std::vector<std::string> Listing(const std::string& folder, const std::string& except = "\x01") {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), folder).string();
        if (relative.rfind(except, 0) != 0) out.push_back(relative);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A free port of 127.0.0.1, as the system hands out one (nothing listens on it once this answers).
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Whether a connected socket's two ends are one: its address and port are those of its peer.
inline bool ConnectedToItself(int fd) {
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        return false;
    return local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
}

// Connects a bound socket to 127.0.0.1:port; false when nothing takes the connection. Nothing listening
// on the port includes a socket whose own port the system made `port`: it comes up connected to itself
// (TCP's simultaneous open) and reads back what it sends. A client that goes on opening connections to a
// host that has stopped meets this as soon as the system hands it the host's freed port, which comes from
// the same range.
inline bool ConnectTo(int fd, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    if (!ConnectedToItself(fd)) return true;
    errno = ECONNREFUSED;
    return false;
}

// A TCP connection to 127.0.0.1:port from the loopback address `from` (another address than 127.0.0.1
// is another client as the host counts them); -1 when it cannot be made.
inline int Connect(int port, const char* from = "127.0.0.1") {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || !ConnectTo(fd, port)) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool SendText(int fd, const std::string& text) {
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// What the host sends within `ms` milliseconds: one whole answer (its head and the body its
// Content-Length gives) or everything up to the close, followed by "<closed>" when the host closed the
// connection and "<reset>" when it reset it.
inline std::string ReadAnswer(int fd, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string in;
    for (;;) {
        const size_t head = in.find("\r\n\r\n");
        if (head != std::string::npos) {
            const size_t at = in.find("Content-Length: ");
            if (at != std::string::npos && at < head &&
                in.size() >= head + 4 + std::stoul(in.substr(at + 16)))
                return in;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return in;
        char buf[8192];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n == 0) return in + "<closed>";
        if (n < 0) return in + (errno == ECONNRESET ? "<reset>" : "<error>");
        in.append(buf, static_cast<size_t>(n));
    }
}

// The head of a POST to /soap/<service> whose body is `length` bytes long, with further header lines.
inline std::string PostHead(size_t length, const std::string& headers = "",
                            const std::string& service = "KMVTStruct") {
    return "POST /soap/" + service + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" + headers +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

}  // namespace hosttest
