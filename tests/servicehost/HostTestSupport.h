#pragma once
// Helpers of the service host's tests: the built host program and shell commands (curl, openssl).
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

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

}  // namespace hosttest
