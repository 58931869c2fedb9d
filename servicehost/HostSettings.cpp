#include "servicehost/HostSettings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Exception.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

int64_t Number(const std::string& key, const std::string& value, int64_t min, int64_t max) {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || n < min || n > max)
        throw Exception("Setting " + key + " is not a number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ": " + value);
    return n;
}

}  // namespace

const char* const kServiceHostUsage =
    "Usage: qo_service --folder DIR [--listen ADDR] [--port N]\n"
    "         serves the form, login and iview services for the connections of DIR/qoapps.xml\n"
    "       qo_service update-schema --folder DIR --connection NAME [--admin-password-file FILE]\n"
    "         brings the metadata schema of connection NAME of DIR/qoapps.xml to this program's version;\n"
    "         on a schema without platform tables it makes a new deployment, whose first user admin gets\n"
    "         the password in the first line of FILE (without the option: asked for)\n"
    "       qo_service --help\n"
    "         shows this text";

void ApplyHostSetting(THostSettings& s, const std::string& key, const std::string& value) {
    const int64_t big = 1LL << 40;
    if (key == "Listen")
        s.Listen = value;
    else if (key == "Port")
        s.Port = static_cast<int>(Number(key, value, 0, 65535));
    else if (key == "SoapNamespace")
        s.SoapNamespace = value;
    else if (key == "MaxRequestBytes")
        s.MaxRequestBytes = Number(key, value, 1, big);
    else if (key == "RequestReadSeconds")
        s.RequestReadSeconds = static_cast<int>(Number(key, value, 1, 86400));
    else if (key == "IdleSeconds")
        s.IdleSeconds = static_cast<int>(Number(key, value, 1, 86400));
    else if (key == "MaxConnections")
        s.MaxConnections = static_cast<int>(Number(key, value, 1, 100000));
    else if (key == "MaxConnectionsPerAddress")
        s.MaxConnectionsPerAddress = static_cast<int>(Number(key, value, 1, 100000));
    else if (key == "Workers")
        s.Workers = static_cast<int>(Number(key, value, 1, 1024));
    else if (key == "QueueLength")
        s.QueueLength = static_cast<int>(Number(key, value, 1, 1000000));
    else if (key == "StopGraceSeconds")
        s.StopGraceSeconds = static_cast<int>(Number(key, value, 0, 3600));
    else if (key == "DbPoolSize")
        s.DbPoolSize = static_cast<int>(Number(key, value, 1, 1024));
    else if (key == "DbPoolIdleSeconds")
        s.DbPoolIdleSeconds = static_cast<int>(Number(key, value, 1, 86400));
    else if (key == "TlsCertFile")
        s.TlsCertFile = value;
    else if (key == "TlsKeyFile")
        s.TlsKeyFile = value;
    else if (key == "TrustedProxies")
        s.TrustedProxies = ReadAddressRanges(value);
    else
        throw Exception("Unknown setting " + key);
}

THostSettings ReadHostSettings(const std::vector<std::string>& args) {
    THostSettings s;
    std::vector<std::pair<std::string, std::string>> overrides;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "--folder" || a == "--listen" || a == "--port") && i + 1 < args.size()) {
            const std::string v = args[++i];
            if (a == "--folder")
                s.Folder = v;
            else
                overrides.emplace_back(a == "--listen" ? "Listen" : "Port", v);
        } else {
            throw Exception(kServiceHostUsage);
        }
    }
    if (s.Folder.empty()) throw Exception(kServiceHostUsage);
    if (!std::filesystem::is_directory(s.Folder)) throw Exception("Not a folder: " + s.Folder);
    const std::filesystem::path config = std::filesystem::path(s.Folder) / "servicehost.config";
    if (std::filesystem::exists(config)) {
        std::ifstream in(config);
        if (!in) throw Exception("Cannot read " + config.string());
        std::string line;
        while (std::getline(in, line)) {
            line = Trim(line);
            if (line.empty() || line[0] == '#') continue;
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                throw Exception("Not a key=value line in " + config.string() + ": " + line);
            ApplyHostSetting(s, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
        }
        if (in.bad()) throw Exception("Cannot read " + config.string());
    }
    for (const auto& [k, v] : overrides) ApplyHostSetting(s, k, v);
    if (s.Workers == 0) s.Workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()) * 2);
    if (s.DbPoolSize == 0) s.DbPoolSize = s.Workers;
    return s;
}
