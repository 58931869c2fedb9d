// The service host's reading of proxies, without a host: address ranges of the TrustedProxies setting
// (prefixes of IPv4 and IPv6 addresses), the client a trusted proxy's X-Forwarded-For names, and the
// forwarded scheme and host the WSDL takes.
#include "servicehost/ForwardedRequest.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "platform/Exception.h"

namespace {

TEST(ForwardedRequest, AddressRangesMatchTheirPrefixes) {
    const std::vector<TAddressRange> ranges =
        ReadAddressRanges(" 10.0.0.0/8, 192.168.7.1 ,fd00::/8, ::1,172.16.0.0/12");
    ASSERT_EQ(ranges.size(), 5u);
    const struct {
        const char* address;
        bool in;
    } cases[] = {
        {"10.255.1.2", true},   {"11.0.0.1", false},       {"192.168.7.1", true},
        {"192.168.7.2", false}, {"172.31.255.255", true},  {"172.32.0.0", false},
        {"fd12::5", true},      {"fe80::1", false},        {"::1", true},
        {"127.0.0.1", false},   {"not an address", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(InRanges(ranges, c.address), c.in) << c.address;
    EXPECT_TRUE(ReadAddressRanges("").empty());
    EXPECT_TRUE(InRanges(ReadAddressRanges("0.0.0.0/0"), "203.0.113.9"));
    for (const char* bad :
         {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "host.example", "10.0.0.0/8/8"}) {
        try {
            ReadAddressRanges(bad);
            ADD_FAILURE() << bad;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Not an address or address range: ") + bad);
        }
    }
}

TEST(ForwardedRequest, TheClientIsTheFirstUntrustedHopFromTheRight) {
    const std::vector<TAddressRange> trusted = ReadAddressRanges("127.0.0.1, 10.0.0.0/8");
    const struct {
        std::vector<std::string> headers;
        const char* client;
    } cases[] = {
        {{}, "127.0.0.1"},  // no header: the proxy itself
        {{"203.0.113.9"}, "203.0.113.9"},
        {{"198.51.100.1, 203.0.113.9"}, "203.0.113.9"},  // the first item is the client's own claim
        {{"203.0.113.9, 10.1.1.1"}, "203.0.113.9"},      // a second trusted proxy passed over
        {{"198.51.100.1", "203.0.113.9, 10.1.1.1"}, "203.0.113.9"},  // two headers read as one list
        {{"10.2.2.2, 10.1.1.1"}, "10.2.2.2"},                        // every hop trusted: the farthest
        {{"unknown, 10.1.1.1"}, "10.1.1.1"},                         // no address beyond: the last one read
        {{"garbage"}, "127.0.0.1"},
        {{" 2001:db8::7 "}, "2001:db8::7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForwardedClient(trusted, "127.0.0.1", c.headers), c.client)
            << testing::PrintToString(c.headers);
}

TEST(ForwardedRequest, ThePublicAddressTakesPlainValuesOnly) {
    const struct {
        const char *proto, *host, *scheme, *name;
    } cases[] = {
        {"https", "qo.example.com:8443", "https", "qo.example.com:8443"},
        {"HTTP, https", "a.example, b.example", "http", "a.example"},
        {"ftp", "[2001:db8::1]:443", "", "[2001:db8::1]:443"},
        {nullptr, "a\"b", "", ""},
        {"https", "a/b", "https", ""},
        {"https", "", "https", ""},
    };
    for (const auto& c : cases) {
        const TPublicAddress a = ForwardedAddress(c.proto, c.host);
        EXPECT_EQ(a.scheme, c.scheme) << (c.proto ? c.proto : "(none)");
        EXPECT_EQ(a.host, c.name) << c.host;
    }
    EXPECT_EQ(ForwardedAddress(nullptr, nullptr).host, "");
}

TEST(ForwardedRequest, SocketAddressesAsText) {
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "::ffff:192.0.2.5", &mapped.sin6_addr);
    EXPECT_EQ(AddressText(reinterpret_cast<sockaddr*>(&mapped)), "192.0.2.5");
    sockaddr_in plain{};
    plain.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.3", &plain.sin_addr);
    EXPECT_EQ(AddressText(reinterpret_cast<sockaddr*>(&plain)), "127.0.0.3");
    EXPECT_EQ(AddressText(nullptr), "");
}

}  // namespace
