// The action links of workflow mails: the link alphabet, and the signature that lets a link through only
// with its nine items exactly as they were mailed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transactions/uWorkFlowRuntime.h"

namespace {

TEST(WorkflowLink, Alphabet) {
    struct Case {
        std::string bytes, text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"a", "YQ"},
        {"ab", "YWI"},
        {"abc", "YWJj"},
        {"\xC3\xA9", "w6k"},  // UTF-8 bytes, not the character code
        {"\xFB\xFF", "-_8"},  // the two URL-safe digits
        {std::string("\0\0\0", 3), "AAAA"},
        {"conn1,sinv,12,WK1,1,2,approve,t,ann", "Y29ubjEsc2ludiwxMixXSzEsMSwyLGFwcHJvdmUsdCxhbm4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeLinkText(c.bytes), c.text);
        std::string back = "x";
        ASSERT_TRUE(DecodeLinkText(c.text, back)) << c.text;
        EXPECT_EQ(back, c.bytes);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string back;
    ASSERT_TRUE(DecodeLinkText(EncodeLinkText(all), back));
    EXPECT_EQ(back, all);
}

TEST(WorkflowLink, DecodeRefuses) {
    // Padding, the standard alphabet's own digits, blanks, a length no encoding has, and fill bits that
    // are not zero.
    for (const std::string text : {"YWJj=", "YW+j", "YW/j", "YW Jj", "Y", "YWJjZ", "YWJ", "YR", "%59WJj"}) {
        std::string bytes = "x";
        EXPECT_FALSE(DecodeLinkText(text, bytes)) << text;
    }
}

TEST(WorkflowLink, Signature) {
    const std::string key = "link key 1";
    const std::string request = "conn1,sinv,12,WK1,1,2,approve,t,ann";
    const std::string enc = SignedLinkText(request, key);
    std::vector<std::string> items;
    ASSERT_TRUE(OpenLinkText(enc, key, items));
    EXPECT_EQ(items,
              (std::vector<std::string>{"conn1", "sinv", "12", "WK1", "1", "2", "approve", "t", "ann"}));
    // The tenth item is the hex HMAC-SHA256 of the nine.
    std::string text;
    ASSERT_TRUE(DecodeLinkText(enc, text));
    EXPECT_EQ(text, request + "," + WorkflowLinkMac(request, key));
    // RFC 4231 test case 2.
    EXPECT_EQ(WorkflowLinkMac("what do ya want for nothing?", "Jefe"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

    const std::string mac = WorkflowLinkMac(request, key);
    struct Case {
        std::string what, enc, key;
    };
    const std::vector<Case> refused = {
        {"another key", enc, "link key 2"},
        {"no key", enc, ""},
        {"a changed action", EncodeLinkText("conn1,sinv,12,WK1,1,2,reject,t,ann," + mac), key},
        {"a changed record", EncodeLinkText("conn1,sinv,13,WK1,1,2,approve,t,ann," + mac), key},
        {"a changed auth flag", EncodeLinkText("conn1,sinv,12,WK1,1,2,approve,f,ann," + mac), key},
        {"a changed recipient", EncodeLinkText("conn1,sinv,12,WK1,1,2,approve,t,bob," + mac), key},
        {"a shortened signature", EncodeLinkText(request + "," + mac.substr(0, 63)), key},
        {"an upper-case signature", EncodeLinkText(request + "," + std::string(64, 'A')), key},
        {"no signature", EncodeLinkText(request), key},
        {"eight items signed", SignedLinkText("conn1,sinv,12,WK1,1,2,approve,t", key), key},
        {"ten items signed", SignedLinkText(request + ",x", key), key},
        {"not link text", enc + "=", key},
    };
    for (const Case& c : refused) {
        std::vector<std::string> got = {"stale"};
        EXPECT_FALSE(OpenLinkText(c.enc, c.key, got)) << c.what;
        EXPECT_TRUE(got.empty()) << c.what;
    }
}

}  // namespace
