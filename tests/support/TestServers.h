#pragma once
// Connection settings of the throwaway test servers (scripts/test-servers exports them).
#include <optional>
#include <string>

namespace testsupport {

struct ServerSettings {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string database;
    // Set when `user` owns its schema without server-wide rights: a DBA's login, which makes a test's
    // schema or database for `user` and drops it; `user` fills it. Empty: `user` does both.
    std::string dbaUser, dbaPassword;
};

// The settings of "pg" or "mariadb" from the environment, or nothing when that server is not running.
std::optional<ServerSettings> ServerFromEnv(const std::string& kind);

// True under CI (CI=true): a test that needs a missing server must fail there rather than skip.
bool RunningUnderCi();

// A fresh, unique name for a test's own schema or database ("qot_<pid>_<n>").
std::string UniqueName(const std::string& stem = "qot");

}  // namespace testsupport

// Skips the test when the server is missing, or fails it under CI. Binds `server` (ServerSettings).
#define QO_REQUIRE_SERVER(server, kind)                                                       \
    auto server##_opt = ::testsupport::ServerFromEnv(kind);                                   \
    if (!server##_opt) {                                                                      \
        if (::testsupport::RunningUnderCi()) FAIL() << "test server '" << kind << "' missing"; \
        GTEST_SKIP() << "test server '" << kind << "' not running (scripts/test-servers start)"; \
    }                                                                                         \
    const ::testsupport::ServerSettings& server = *server##_opt
