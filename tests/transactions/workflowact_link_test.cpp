// The action links of workflow mails: the link alphabet, and the signature that lets a link through only
// with its nine items exactly as they were mailed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/foundation/TempFolder.h"
#include "tests/support/ScopedSetting.h"
#include "transactions/uWorkFlowRuntime.h"

namespace {

// Without the setting the key is made once in the settings folder, readable by its owner only; processes
// that start at once all keep that one key; the setting overrides it, and a key file open to others is
// refused with the reason.
TEST(WorkflowLink, KeyFileIsMadeOnceAndGuarded) {
    testsupport::ScopedSetting none("QO_WORKFLOW_LINK_KEY", "");
    TempFolder dir;
    const std::string folder = dir.path().string() + "/";
    const std::string file = dir / kWorkflowLinkKeyFile;
    std::string why;
    EXPECT_EQ(WorkflowLinkKey("", why), "");
    EXPECT_EQ(why, "");

    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (int i = 0; i < 6; ++i) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            std::string reason;
            const std::string key = WorkflowLinkKey(folder, reason);
            const ssize_t n = ::write(fds[1], key.data(), key.size());
            ::_exit(n == static_cast<ssize_t>(key.size()) && reason.empty() ? 0 : 1);
        }
        ::close(fds[1]);
        pipes.push_back(fds[0]);
        children.push_back(pid);
    }
    std::vector<std::string> keys;
    for (size_t i = 0; i < children.size(); ++i) {
        std::string key;
        char buf[256];
        for (ssize_t n; (n = ::read(pipes[i], buf, sizeof buf)) > 0;) key.append(buf, static_cast<size_t>(n));
        ::close(pipes[i]);
        int status = 0;
        ::waitpid(children[i], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        keys.push_back(key);
    }
    const std::string key = ReadBytes(file);
    EXPECT_EQ(key.size(), 64u);  // 32 random bytes as hex digits
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    for (const std::string& k : keys) EXPECT_EQ(k, key);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 1u) << "no half-made key files are left";

    EXPECT_EQ(WorkflowLinkKey(folder, why), key);
    {
        testsupport::ScopedSetting set("QO_WORKFLOW_LINK_KEY", "from-setting");
        EXPECT_EQ(WorkflowLinkKey(folder, why), "from-setting");
    }
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(WorkflowLinkKey(folder, why), "");
    EXPECT_EQ(why, "The workflow link key file " + file +
                       " is open to other users (mode 644), so it is not used; it must be readable by its "
                       "owner only (mode 600)");
    EXPECT_EQ(ReadBytes(file), key) << "a refused file is left as it is";
}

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
