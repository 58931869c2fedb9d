#include "printing/uTextPrintJob.h"

#include <cstdlib>
#include <regex>

#include "platform/Printers.h"
#include "platform/Strings.h"

namespace textprint {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

bool IsNetworkName(const std::string& s) {
    static const std::regex name("[A-Za-z0-9._-]+");
    return std::regex_match(s, name);
}

std::string HandleLine(const std::string& line2, const std::string& name) {
    const std::string line = platform::LowerCase(line2);
    const size_t at = line.find("dpfile");
    const size_t txt = at == std::string::npos ? std::string::npos : line.find(".txt", at);
    if (txt == std::string::npos) return "type " + name + " >prn";
    return platform::StringReplace(line, line.substr(at, txt + 4 - at), name, platform::rfReplaceAll);
}

int SendLocal(const std::string& title, const std::string& bytes) {
    return platform::PrintBytes(
        platform::TPrintJob{platform::CupsServerSetting(), Env("QO_TEXT_PRINTER"), title, true}, bytes);
}

int SendNetwork(const std::string& host, const std::string& share, const std::string& title,
                const std::string& bytes) {
    const std::string port = Env("QO_NETWORK_PRINT_PORT").empty() ? "631" : Env("QO_NETWORK_PRINT_PORT");
    return platform::PrintBytes(platform::TPrintJob{host + ":" + port, share, title, true}, bytes);
}

}  // namespace textprint
