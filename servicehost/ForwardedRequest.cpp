// Address ranges of trusted proxies and the headers such proxies add to a request.
#include "servicehost/ForwardedRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/Exception.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The family and bytes of an address text; false when it is none.
bool ReadAddress(const std::string& text, int& family, unsigned char* bytes) {
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        family = AF_INET;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
        family = AF_INET6;
        return true;
    }
    return false;
}

// Compares the first range.bits bits: the whole bytes first, then what is left of the next byte
// under a mask. For a /12 range whole is 1 and rest is 4, so the mask is 0xF0, and a second byte
// of 20 (0x14) matches each value from 16 to 31.
bool Matches(const TAddressRange& range, int family, const unsigned char* bytes) {
    if (range.family != family) return false;
    const int whole = range.bits / 8, rest = range.bits % 8;
    if (std::memcmp(range.bytes, bytes, static_cast<size_t>(whole)) != 0) return false;
    // With a /128 range, whole is 16, one past the end of both arrays, so the masked compare below
    // must not be reached.
    if (rest == 0) return true;
    const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (range.bytes[whole] & mask) == (bytes[whole] & mask);
}

// A header's value up to its first comma, trimmed.
std::string FirstItem(const char* value) {
    if (!value) return {};
    const std::string text = value;
    return Trim(text.substr(0, text.find(',')));
}

}  // namespace

// Order is kept and duplicates stay. One bad item fails the whole text, so a caller never gets
// half a list.
std::vector<TAddressRange> ReadAddressRanges(const std::string& text) {
    std::vector<TAddressRange> ranges;
    for (const std::string& raw : SplitString(text, ",")) {
        const std::string item = Trim(raw);
        if (item.empty()) continue;
        const size_t slash = item.find('/');
        TAddressRange r;
        if (!ReadAddress(item.substr(0, slash), r.family, r.bytes))
            throw Exception("Not an address or address range: " + item);
        // An address without a slash stands for itself alone: the full 32 or 128 bits must match.
        const int most = r.family == AF_INET ? 32 : 128;
        r.bits = most;
        if (slash != std::string::npos) {
            // The checks for three digits at most and for digits only come before std::stoi, which
            // therefore can neither overflow nor meet a sign. "/0" passes and covers every address
            // of its family.
            const std::string bits = item.substr(slash + 1);
            if (bits.empty() || bits.size() > 3 ||
                bits.find_first_not_of("0123456789") != std::string::npos || std::stoi(bits) > most)
                throw Exception("Not an address or address range: " + item);
            r.bits = std::stoi(bits);
        }
        ranges.push_back(r);
    }
    return ranges;
}

std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!address) return {};
    if (address->sa_family == AF_INET) {
        const auto* a4 = reinterpret_cast<const sockaddr_in*>(address);
        return inet_ntop(AF_INET, &a4->sin_addr, text, sizeof text) ? text : "";
    }
    if (address->sa_family != AF_INET6) return {};
    const auto* a6 = reinterpret_cast<const sockaddr_in6*>(address);
    // A mapped IPv4 peer is written in dotted form, so that InRanges reads it as AF_INET and can
    // match it with IPv4 ranges; Matches never matches across families.
    if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr))
        return inet_ntop(AF_INET, &a6->sin6_addr.s6_addr[12], text, sizeof text) ? text : "";
    return inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text) ? text : "";
}

bool InRanges(const std::vector<TAddressRange>& ranges, const std::string& address) {
    int family = 0;
    unsigned char bytes[16] = {};
    // A text that is no address lies in no range.
    if (ranges.empty() || !ReadAddress(address, family, bytes)) return false;
    for (const TAddressRange& r : ranges)
        if (Matches(r, family, bytes)) return true;
    return false;
}

// The peer itself is not checked against `trusted` here. With hops A, B, P of which only P is
// trusted, the walk passes P, takes B and stops; A is never looked at, since B could have written
// anything there. When every hop is trusted, the leftmost is the result.
std::string ForwardedClient(const std::vector<TAddressRange>& trusted, const std::string& peer,
                            const std::vector<std::string>& forwardedFor) {
    std::vector<std::string> hops;
    for (const std::string& header : forwardedFor)
        for (const std::string& item : SplitString(header, ",")) hops.push_back(Trim(item));
    std::string client = peer;
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        int family = 0;
        unsigned char bytes[16] = {};
        // An unreadable hop ends the walk, and the last address read before it stays the client.
        if (!ReadAddress(*hop, family, bytes)) break;
        client = *hop;
        if (!InRanges(trusted, *hop)) break;
    }
    return client;
}

TPublicAddress ForwardedAddress(const char* proto, const char* host) {
    TPublicAddress a;
    const std::string scheme = LowerCase(FirstItem(proto));
    // The scheme is compared in lower case, so "HTTPS" gives "https". Another value leaves the
    // field empty.
    if (scheme == "http" || scheme == "https") a.scheme = scheme;
    const std::string name = FirstItem(host);
    // Colon and brackets are allowed for a port and for IPv6 addresses. Only the characters and
    // the length are judged, not their order.
    const bool plain =
        !name.empty() && name.size() <= 255 &&
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
            std::string::npos;
    if (plain) a.host = name;
    return a;
}
