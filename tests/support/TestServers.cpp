/*
 * Reads test server settings from environment variables, an unset variable counting the same as an
 * empty one, and makes names that differ between calls and between running test processes.
 */
#include "tests/support/TestServers.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace testsupport {

static std::string Env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

std::optional<ServerSettings> ServerFromEnv(const std::string& kind) {
    std::string prefix = kind == "pg" ? "QO_TEST_PG_" : "QO_TEST_MARIADB_";
    ServerSettings s;
    s.host = Env(prefix + "HOST");
    std::string port = Env(prefix + "PORT");
    // Host and port alone decide whether the server counts as present; the other settings may come
    // back empty.
    if (s.host.empty() || port.empty()) return std::nullopt;
    s.port = std::atoi(port.c_str());
    s.user = Env(prefix + "USER");
    s.password = Env(prefix + "PASSWORD");
    s.database = Env(prefix + "DB");
    return s;
}

bool RunningUnderCi() {
    return Env("CI") == "true";
}

std::string UniqueName(const std::string& stem) {
    static std::atomic<int> counter{0};
    // In process 812 the stem "qot" gives "qot_812_1", then "qot_812_2".
    return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

}  // namespace testsupport
