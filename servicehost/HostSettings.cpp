/*
 * Turns the command line and the optional servicehost.config into one THostSettings, each value
 * checked as it is stored. ReadHostSettings drives this: it collects the command line first,
 * applies the file next and the collected options after it, and last fills in the sizes still at
 * 0. File lines and options both end in ApplyHostSetting, which finds the key in the table of
 * HostSettingKeys and writes through the member pointer held there. A key therefore has the same
 * type and bounds wherever it comes from, and a bad one ends the reading with an exception.
 */
#include "servicehost/HostSettings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <istream>
#include <type_traits>

#include "platform/Exception.h"
#include "platform/Machine.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The whole value must be the number: "80x" stops before the end and is refused, as are an empty
// value, a leading "+" and a number too large for int64_t. `min` and `max` themselves are allowed.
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

// The table is static, so the returned span stays valid after the call. Entries without bounds are
// texts or range lists, for which the bounds are not used. The bounds of each int member must fit
// an int, because ApplyHostSetting narrows the number without another check. Workers and
// DbPoolSize start at 1, so their 0 can only mean "not given".
std::span<const THostSettingKey> HostSettingKeys() {
    constexpr int64_t kDay = 86400;
    static const THostSettingKey keys[] = {
        {"Listen", &THostSettings::Listen},
        {"Port", &THostSettings::Port, 0, 65535},
        {"SoapNamespace", &THostSettings::SoapNamespace},
        {"MaxRequestBytes", &THostSettings::MaxRequestBytes, 1, int64_t{1} << 40},
        {"RequestReadSeconds", &THostSettings::RequestReadSeconds, 1, kDay},
        {"IdleSeconds", &THostSettings::IdleSeconds, 1, kDay},
        {"FirstByteSeconds", &THostSettings::FirstByteSeconds, 1, kDay},
        {"MaxConnections", &THostSettings::MaxConnections, 1, 100000},
        {"MaxConnectionsPerAddress", &THostSettings::MaxConnectionsPerAddress, 1, 100000},
        {"TrustedProxies", &THostSettings::TrustedProxies},
        {"Workers", &THostSettings::Workers, 1, 1024},
        {"QueueLength", &THostSettings::QueueLength, 1, 1000000},
        {"StopGraceSeconds", &THostSettings::StopGraceSeconds, 0, 3600},
        {"DbPoolSize", &THostSettings::DbPoolSize, 1, 1024},
        {"DbPoolIdleSeconds", &THostSettings::DbPoolIdleSeconds, 1, kDay},
        {"TlsCertFile", &THostSettings::TlsCertFile},
        {"TlsKeyFile", &THostSettings::TlsKeyFile},
    };
    return keys;
}

// Keys are matched exactly, upper and lower case included. A value that is refused leaves its
// member as it was.
void ApplyHostSetting(THostSettings& s, const std::string& key, const std::string& value) {
    for (const THostSettingKey& k : HostSettingKeys()) {
        if (key != k.key) continue;
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(s.*member)>;
                // The lambda is compiled once for each member type, so the choice must be made
                // with `if constexpr`: a plain `if` would have to compile all three assignments
                // for every type.
                if constexpr (std::is_same_v<T, std::string>)
                    s.*member = value;
                else if constexpr (std::is_same_v<T, std::vector<TAddressRange>>)
                    s.*member = ReadAddressRanges(value);
                else
                    s.*member = static_cast<T>(Number(key, value, k.min, k.max));
            },
            k.member);
        return;
    }
    throw Exception("Unknown setting " + key);
}

// A later line for the same key overwrites an earlier one. When a line fails, the settings of the
// lines before it stay in `s`.
void ApplyHostSettingsLines(THostSettings& s, std::istream& in, const std::string& source) {
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // "#" starts a comment only at the beginning of a line. In "Workers=4 # few" it belongs to
        // the value, which Number then refuses.
        if (line.empty() || line[0] == '#') continue;
        // The line is split at its first "=", so a value may hold more of them.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) throw Exception("Not a key=value line in " + source + ": " + line);
        ApplyHostSetting(s, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
}

int DefaultWorkers() {
    // The cores of the machine are more than the host may use where it is pinned to some of them: so many
    // workers would run calls in parallel only to wait on each other's locks and cores.
    return platform::UsableCores() * 2;
}

THostSettings ReadHostSettings(const std::vector<std::string>& args) {
    THostSettings s;
    // Held back until the file has been applied: stored at once, they would be overwritten by it.
    std::vector<std::pair<std::string, std::string>> overrides;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that comes last, without its value, falls through to the usage exception like
        // an unknown one.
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
    // The file may be missing; the defaults of THostSettings then stand.
    if (std::filesystem::exists(config)) {
        std::ifstream in(config);
        if (!in) throw Exception("Cannot read " + config.string());
        ApplyHostSettingsLines(s, in, config.string());
        // std::getline ends the loop alike at the end of the file and on a read error; only bad()
        // tells the error, without which a file read halfway would pass as complete.
        if (in.bad()) throw Exception("Cannot read " + config.string());
    }
    for (const auto& [k, v] : overrides) ApplyHostSetting(s, k, v);
    // Workers must be settled before the pool size, which copies it: with 4 usable cores and
    // neither key set, both become 8; with Workers=3 in the file, both are 3.
    if (s.Workers == 0) s.Workers = DefaultWorkers();
    if (s.DbPoolSize == 0) s.DbPoolSize = s.Workers;
    return s;
}
