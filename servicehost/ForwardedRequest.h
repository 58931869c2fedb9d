#pragma once
// Who sent a request and where clients address the host, when proxies stand between them: the address
// ranges of the proxies the host trusts (setting TrustedProxies), the client address a trusted proxy
// names in X-Forwarded-For, and the public scheme and host it names in X-Forwarded-Proto and
// X-Forwarded-Host. Headers from any other peer are not read: a client cannot name itself another.
#include <sys/socket.h>

#include <string>
#include <vector>

// One address range: the first `bits` bits of an IPv4 or IPv6 address.
struct TAddressRange {
    int family = 0;  // AF_INET or AF_INET6
    unsigned char bytes[16] = {};
    int bits = 0;
};

// "ADDR[/BITS], ..." with IPv4 and IPv6 addresses, blanks around the items allowed, an empty text no range.
// Raises platform::Exception naming the first item that is no address range.
std::vector<TAddressRange> ReadAddressRanges(const std::string& text);

// The address of a socket address as text (an IPv4 address mapped into IPv6 as IPv4); empty for other
// kinds.
std::string AddressText(const sockaddr* address);

// Whether the address text lies in one of the ranges.
bool InRanges(const std::vector<TAddressRange>& ranges, const std::string& address);

// The client of a request a trusted proxy passes on: the items of X-Forwarded-For (every such header, in
// order) read from the right, the first that is not a trusted proxy; `peer` when the header holds none,
// or an item that is no address comes first.
std::string ForwardedClient(const std::vector<TAddressRange>& trusted, const std::string& peer,
                            const std::vector<std::string>& forwardedFor);

// The scheme and host (with its port) clients use, from the first items of X-Forwarded-Proto and
// X-Forwarded-Host; each empty when its header is absent or holds no plain value (a scheme other than
// http or https, a host with characters no host name or address holds).
struct TPublicAddress {
    std::string scheme, host;
};
TPublicAddress ForwardedAddress(const char* proto, const char* host);
