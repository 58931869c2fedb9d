#pragma once
// The settings of the service host: DIR/servicehost.config (key=value lines, "#" starts a comment), then
// the command line, which wins.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "servicehost/ForwardedRequest.h"

struct THostSettings {
    std::string Folder;  // the program folder: connection and property files
    std::string Listen = "127.0.0.1";
    int Port = 8055;  // 0: a free port
    std::string SoapNamespace = "urn:uKMVTStruct-KMVTStruct";
    int64_t MaxRequestBytes = 16 * 1024 * 1024;
    int RequestReadSeconds = 30;
    int IdleSeconds = 10;
    int FirstByteSeconds = 3;  // a connection that sends nothing within it is closed
    int MaxConnections = 256;
    int MaxConnectionsPerAddress = 32;
    int Workers = 0;  // 0: two per core
    int QueueLength = 256;
    int StopGraceSeconds = 10;
    // Database connections kept open per set of connect settings (0: as many as Workers), and how long
    // one may stay idle before it is closed.
    int DbPoolSize = 0;
    int DbPoolIdleSeconds = 60;
    std::string TlsCertFile, TlsKeyFile;
    // Proxies whose X-Forwarded-For address counts instead of theirs for MaxConnectionsPerAddress, and whose
    // X-Forwarded-Proto and X-Forwarded-Host give the address the WSDL names.
    std::vector<TAddressRange> TrustedProxies;
};

// One key of servicehost.config: the member of THostSettings it sets and, for a number, the bounds of its
// value. The README's settings table lists the same keys in the same order, with the defaults of
// THostSettings (a unit test holds the two together).
struct THostSettingKey {
    using Member = std::variant<std::string THostSettings::*, int THostSettings::*, int64_t THostSettings::*,
                                std::vector<TAddressRange> THostSettings::*>;
    const char* key;
    Member member;
    int64_t min = 0, max = 0;
};

// Every key the settings file and the command line may set.
std::span<const THostSettingKey> HostSettingKeys();

// The workers a host has when its settings give none: two per core the process may run on (its CPU
// affinity, as taskset or a container's cpuset limit it, not every core of the machine).
int DefaultWorkers();

// The program's usage: both modes and their options, one per line.
extern const char* const kServiceHostUsage;

// Reads the settings for `qo_service --folder DIR [--listen ADDR] [--port N]`. Raises platform::Exception
// with the reason for a bad command line (the usage), an unreadable settings file or a bad value.
THostSettings ReadHostSettings(const std::vector<std::string>& args);
// Applies one key=value setting; raises for an unknown key or a bad value.
void ApplyHostSetting(THostSettings& s, const std::string& key, const std::string& value);
// Applies the lines of a settings file (key=value, blank lines and "#" comments passed over) in order;
// `source` names the file in the failure of a line without "=".
void ApplyHostSettingsLines(THostSettings& s, std::istream& in, const std::string& source);
