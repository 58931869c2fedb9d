#pragma once
// The login service beside the form service: Login checks the request's user name and password, registers
// a new session and answers its id and first session key; Logout validates the session and removes its
// registration and its session folder. Both take the request XML (argument xml) and answer JSON,
// failures as the error result.
#include <functional>
#include <string>

class TInvokableRegistry;

// The answer of a login while the session secret is refused (a file that others may read, say).
inline constexpr const char* kLoginWithoutSecret =
    "Login failed: the server's session secret is refused, so no session key can be issued (see the host "
    "log)";

class TConnectionPool;

// What the host tells the login service: the schema version it serves (empty: no version check), whom
// to tell when a login is refused because the project's schema is older (`unfinished`: because it holds no
// finished deployment, made from empty and not yet whole or never made), whom to tell why the session
// secret is refused (the reason names the file and its mode, never the secret), and the connection pool
// the calls connect through (not owned; none: each call opens a connection of its own).
struct TLoginHostOptions {
    std::string ProgramVersion;
    std::function<void(const std::string& project, bool unfinished)> OnVersionConflict;
    std::function<void(const std::string& reason)> OnSecretRefused;
    TConnectionPool* Pool = nullptr;
};

class TLoginService {
public:
    explicit TLoginService(std::string programFolder = std::string(), TLoginHostOptions options = {})
        : programFolder_(std::move(programFolder)), options_(std::move(options)) {}
    // {"sessionid":"<id>","appsessionkey":"<key>"}
    std::string Login(const std::string& xml) const;
    // {"logout":"done"}
    std::string Logout(const std::string& xml) const;

private:
    std::string Run(const std::string& xml, bool login) const;
    std::string programFolder_;
    TLoginHostOptions options_;
};

// Registers the interface "Login" (operations Login and Logout) and its class.
void RegisterLoginService(TInvokableRegistry& registry, const std::string& programFolder,
                          const TLoginHostOptions& options = {});
