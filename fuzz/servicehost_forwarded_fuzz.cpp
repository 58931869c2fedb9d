// The service host's reading of proxies: the setting TrustedProxies (an address range list), then the
// X-Forwarded-For, -Proto and -Host headers of a request from a peer. Input lines: the range list, the
// peer's address, X-Forwarded-For, X-Forwarded-Proto, X-Forwarded-Host. A bad list raises; otherwise the
// client is the peer or an address the header names, and the public address holds only plain values.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/Exception.h"
#include "servicehost/ForwardedRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const std::string list = in.Line(), peer = in.Line(), forwardedFor = in.Line(), proto = in.Line(),
                      host = in.Line();
    std::vector<TAddressRange> trusted;
    try {
        trusted = ReadAddressRanges(list);
    } catch (const platform::Exception&) {
        return 0;
    }
    for (const TAddressRange& r : trusted)
        if (r.bits < 0 || r.bits > (r.family == AF_INET ? 32 : 128)) __builtin_trap();
    const std::string client = ForwardedClient(trusted, peer, {forwardedFor});
    if (client != peer && (client.empty() || forwardedFor.find(client) == std::string::npos))
        __builtin_trap();
    const TPublicAddress address = ForwardedAddress(proto.c_str(), host.c_str());
    if (!address.scheme.empty() && address.scheme != "http" && address.scheme != "https") __builtin_trap();
    if (address.host.find_first_of("\"'<>&/ \t\r\n") != std::string::npos) __builtin_trap();
    return 0;
}
