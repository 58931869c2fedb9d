#pragma once
// The login service beside the form service: Login checks the request's user name and password, registers
// a new session and answers its id and first session key; Logout validates the session and removes its
// registration. Both take the request XML (argument xml) and answer JSON, failures as the error result.
#include <string>

class TInvokableRegistry;

class TLoginService {
public:
    explicit TLoginService(std::string programFolder = std::string())
        : programFolder_(std::move(programFolder)) {}
    // {"sessionid":"<id>","appsessionkey":"<key>"}
    std::string Login(const std::string& xml) const;
    // {"logout":"done"}
    std::string Logout(const std::string& xml) const;

private:
    std::string Run(const std::string& xml, bool login) const;
    std::string programFolder_;
};

// Registers the interface "Login" (operations Login and Logout) and its class.
void RegisterLoginService(TInvokableRegistry& registry, const std::string& programFolder);
