// Session keys without a server: the code segment round trip, the layout, the time id, the secret file,
// the names from requests that may reach the file system, and the sweep of idle sessions' folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "data/SessionKeyCode.h"
#include "foundation/SecretFile.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "services/SessionFolder.h"
#include "services/uKMVCommonObj.h"
#include "tests/foundation/TempFolder.h"

namespace {

using platform::EncodeDateTime;

struct KeyBed {
    explicit KeyBed(const std::string& secretName = "secret") {
        obj.ProgramFolder = dir.path().string();
        obj.Settings = TSessionSettings();
        obj.Settings.SecretFile = dir / secretName;
        obj.XMLDoc = platform::TXMLDocument::FromXML(R"(<root sessionid="S1" username="admin"/>)");
        obj.CreateDbManager("app1");
        obj.dbm->gf->Clock = [this] { return now; };
    }
    TempFolder dir;
    TKMVCommonObj obj;
    platform::TDateTime now = EncodeDateTime(2024, 3, 5, 10, 11, 12, 0);
};

TEST(SessionKeys, CodeSegmentRoundTripsEveryByteValue) {
    KeyBed bed;
    ASSERT_FALSE(bed.obj.SessionSecret().empty());
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string timeId = bed.obj.GetTimeId("session", all);
    const std::string digits = timeId.substr(0, timeId.size() - 4);
    const std::string encoded = bed.obj.EncodeKeyText(digits, all);
    ASSERT_EQ(encoded.size(), 4 + 4 * 256u);
    EXPECT_EQ(encoded.substr(0, 4), "0256");
    EXPECT_EQ(bed.obj.dbm->Get_MacId(digits, encoded.substr(4)), all);

    // Another secret reads other bytes or refuses the segment.
    KeyBed other("other");
    std::string read;
    try {
        read = other.obj.dbm->Get_MacId(digits, encoded.substr(4));
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Session Authentication key not valid...");
    }
    EXPECT_NE(read, all);
}

TEST(SessionKeys, LayoutLengthsAndTimeId) {
    KeyBed bed;
    const std::string timeId = bed.obj.GetTimeId("session", "abc");
    ASSERT_EQ(timeId.size(), 30u + 4u);
    EXPECT_EQ(timeId.substr(0, 14), "20240305101112");
    EXPECT_EQ(timeId.substr(30), "0030");
    const std::string encoded = bed.obj.EncodeKeyText(timeId.substr(0, 30), "abc");
    EXPECT_EQ(encoded.size(), 16u);
    EXPECT_EQ(encoded.substr(0, 4), "0003");
    EXPECT_NEAR(bed.obj.dbm->GetTimeId(timeId), bed.now, 1e-9);

    // The MAC digits depend on the kind and on the text.
    EXPECT_NE(bed.obj.GetTimeId("sso", "abc"), timeId);
    EXPECT_NE(bed.obj.GetTimeId("session", "abd"), timeId);

    for (const char* bad : {"", "1234", "2024030510111200", "x0240305101112123456789012345678900030",
                            "202403051011120031", "20241305101112123456789012345678900030"})
        EXPECT_THROW(bed.obj.dbm->GetTimeId(bad), platform::Exception) << bad;
    EXPECT_THROW(bed.obj.dbm->Get_MacId("123", "12a4"), platform::Exception);
    EXPECT_THROW(bed.obj.dbm->Get_MacId("123", "123"), platform::Exception);
}

// Keys issued by one host are read by every other, whatever build it runs: the MAC digits and the keystream
// are HMAC-SHA256 exactly as the key layout says, checked against the crypto library's one-shot HMAC for
// secrets shorter than, as long as and longer than SHA-256's 64-byte block (a longer one is hashed first).
std::string ReferenceHmac(const std::string& secret, const std::string& message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len);
    return std::string(reinterpret_cast<const char*>(out), len);
}

TEST(SessionKeys, KeyedPartsAreHmacSha256OfTheSecret) {
    const std::string time14 = "20240305101112", text = std::string("S1admin\0x", 10);
    const std::string digitPart = time14 + "1234567890123456";
    for (const std::size_t length : {1u, 32u, 63u, 64u, 65u, 200u}) {
        std::string secret;
        for (std::size_t i = 0; i < length; ++i) secret += static_cast<char>((i * 37 + 11) & 0xFF);
        SCOPED_TRACE(length);

        const std::string mac =
            ReferenceHmac(secret, std::string("mac\0session\0", 12) + time14 + '\0' + text);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(mac[i]);
        char digits[24];
        std::snprintf(digits, sizeof digits, "%016llu",
                      static_cast<unsigned long long>(v % 10000000000000000ULL));
        EXPECT_EQ(sessionkeys::MacDigits(secret, "session", time14, text), digits);

        // 40 values take three blocks of the counter.
        std::vector<int> expected;
        for (uint32_t block = 0; expected.size() < 40; ++block) {
            std::string message = std::string("ks\0", 3) + digitPart + '\0';
            for (int shift = 24; shift >= 0; shift -= 8)
                message += static_cast<char>((block >> shift) & 0xFF);
            const std::string h = ReferenceHmac(secret, message);
            for (std::size_t i = 0; i + 1 < h.size() && expected.size() < 40; i += 2)
                expected.push_back(
                    ((static_cast<unsigned char>(h[i]) << 8) | static_cast<unsigned char>(h[i + 1])) % 10000);
        }
        EXPECT_EQ(sessionkeys::KeyStream(secret, digitPart, 40), expected);
    }
    EXPECT_THROW(sessionkeys::MacDigits("", "session", time14, text), platform::Exception);
    EXPECT_THROW(sessionkeys::KeyStream("", digitPart, 1), platform::Exception);
    EXPECT_TRUE(sessionkeys::KeyStream("", digitPart, 0).empty());
}

TEST(SessionKeys, NoSecretNoKey) {
    TempFolder dir;
    const std::string path = dir / "secret";
    WriteBytes(path, std::string(40, 'k'));
    ::chmod(path.c_str(), 0640);
    std::string error;
    EXPECT_EQ(LoadOrCreateSecretFile(path, 32, error), "");
    EXPECT_NE(error.find("may be read by others"), std::string::npos);
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(LoadOrCreateSecretFile(path, 32, error), std::string(40, 'k'));
    WriteBytes(path, "short");
    EXPECT_EQ(LoadOrCreateSecretFile(path, 32, error), "");

    // A missing file is made private with random bytes, and read back the same.
    const std::string fresh = dir / "fresh";
    const std::string made = LoadOrCreateSecretFile(fresh, 32, error);
    EXPECT_EQ(made.size(), 32u);
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadOrCreateSecretFile(fresh, 32, error), made);

    // A session object whose secret is refused issues no key.
    KeyBed bed;
    ::chmod((bed.dir / "secret").c_str(), 0644);
    TKMVCommonObj obj;
    obj.ProgramFolder = bed.dir.path().string();
    obj.Settings.SecretFile = bed.dir / "secret";
    obj.XMLDoc = platform::TXMLDocument::FromXML(R"(<root sessionid="S1" username="admin"/>)");
    obj.CreateDbManager("app1");
    EXPECT_TRUE(obj.SessionSecret().empty());
    EXPECT_EQ(obj.Get_AppSessionKey("S1admin"), "");
    EXPECT_EQ(obj.GetInternalSSOKey("app1~admin"), "");
}

// A secret read when it had settled is kept; what is done to the file afterwards is seen by the next read,
// the refusals included.
TEST(SessionKeys, AKeptSecretFollowsItsFile) {
    TempFolder dir;
    const std::string path = dir / "secret";
    const std::string other = dir / "other";
    WriteBytes(path, std::string(40, 'k'));
    WriteBytes(other, std::string(40, 'o'));
    ::chmod(path.c_str(), 0600);
    ::chmod(other.c_str(), 0600);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // changes this old are kept
    std::string error;
    ASSERT_EQ(LoadOrCreateSecretFile(path, 32, error), std::string(40, 'k'));
    ASSERT_EQ(LoadOrCreateSecretFile(path, 32, error), std::string(40, 'k'));
    EXPECT_EQ(LoadOrCreateSecretFile(path, 41, error), "");  // what one reader asks is its own
    EXPECT_NE(error.find("fewer than 41 bytes"), std::string::npos);

    WriteBytes(path, std::string(40, 'n'));
    EXPECT_EQ(LoadOrCreateSecretFile(path, 32, error), std::string(40, 'n'));
    EXPECT_EQ(error, "");
    ::chmod(path.c_str(), 0640);
    EXPECT_EQ(LoadOrCreateSecretFile(path, 32, error), "");
    EXPECT_NE(error.find("may be read by others"), std::string::npos);
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(LoadOrCreateSecretFile(path, 32, error), std::string(40, 'n'));

    // A link in its place is refused, even to a sound secret.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(other, path);
    EXPECT_EQ(LoadOrCreateSecretFile(path, 32, error), "");
    EXPECT_NE(error.find("cannot read the secret file"), std::string::npos);
}

TEST(SessionKeys, NamesFromRequests) {
    struct Case {
        const char* id;
        bool valid;
    } cases[] = {{"S1", true},   {"a-b_C9", true}, {"", false},  {"../x", false},
                 {"a/b", false}, {"a b", false},   {"..", false}};
    for (const Case& c : cases) EXPECT_EQ(IsValidSessionId(c.id), c.valid) << c.id;
    EXPECT_TRUE(IsValidSessionId(std::string(64, 'a')));
    EXPECT_FALSE(IsValidSessionId(std::string(65, 'a')));
    EXPECT_EQ(SafeFileNamePart("../../etc/passwd"), "etcpasswd");
    EXPECT_EQ(SafeFileNamePart("a...b"), "a.b");
    EXPECT_EQ(SafeFileNamePart(".."), "");
    EXPECT_EQ(SafeFileNamePart("Get Global Variables"), "GetGlobalVariables");
}

TEST(SessionKeys, TraceRequestsStayInTheTraceFolder) {
    for (const char* t : {"/etc/passwd", "../x.txt", "TRUE.TXT", "a.TXT"}) {
        KeyBed bed;
        TKMVCommonObj obj;
        obj.ProgramFolder = bed.dir.path().string();
        obj.Settings.SecretFile = bed.dir / "secret";
        obj.tfile = t;
        obj.XMLDoc = platform::TXMLDocument::FromXML(R"(<root username="admin"/>)");
        obj.CreateDbManager("app1");
        EXPECT_FALSE(obj.dbm->gf->DoDebug->Active()) << t;
    }
    KeyBed bed;
    TKMVCommonObj obj;
    obj.ProgramFolder = bed.dir.path().string();
    obj.Settings.SecretFile = bed.dir / "secret";
    std::filesystem::create_directories(bed.dir.path() / "Zantro");
    obj.tfile = "TRUE";
    obj.XMLDoc = platform::TXMLDocument::FromXML(R"(<root username="../admin"/>)");
    obj.CreateDbManager("app1");
    EXPECT_TRUE(obj.dbm->gf->DoDebug->Active());
    EXPECT_EQ(obj.dbm->gf->StartPath, bed.dir.path().string() + "/Zantro/admin");
    EXPECT_TRUE(std::filesystem::is_directory(bed.dir.path() / "Zantro/admin"));
}

TEST(SessionKeys, LoginTraceSetUp) {
    KeyBed bed;
    TKMVCommonObj obj;
    obj.ProgramFolder = bed.dir.path().string();
    obj.Settings.SecretFile = bed.dir / "secret";
    obj.servicename = "Login";
    obj.XMLDoc = platform::TXMLDocument::FromXML("<root/>");
    obj.CreateDbManager("app1");
    obj.tfile = "TRUE";  // compared with case here
    obj.CreateLogFile();
    EXPECT_FALSE(obj.dbm->gf->DoDebug->Active());
    EXPECT_EQ(obj.dbm->gf->SessionId, "");
    obj.tfile = "true";
    obj.seed = "123";
    obj.CreateLogFile();
    EXPECT_TRUE(obj.dbm->gf->DoDebug->Active());
    EXPECT_EQ(obj.dbm->gf->SessionId.rfind("M_", 0), 0u);
    EXPECT_EQ(obj.dbm->gf->DoDebug->filename,
              bed.dir.path().string() + "/MobileLog/" + obj.dbm->gf->SessionId + ".txt");
    EXPECT_TRUE(std::filesystem::is_directory(bed.dir.path() / "MobileLog"));
}

// The sweep of a key folder: the folders of a session idle past the limit go (its session folder and its
// exchange folder), a session's folder whose newest key file is recent stays, and folders under "Zantro"
// that no login drew (a user's trace folder) are left alone however old.
TEST(SessionFolders, TheSweepRemovesOnlyIdleSessions) {
    namespace fs = std::filesystem;
    TempFolder root;
    const std::string idle(32, 'a'), busy(32, 'b');
    for (const std::string& folder :
         {"Zantro/" + idle, "zantro/" + idle, "Zantro/" + busy, std::string("Zantro/ann")})
        fs::create_directories(root.path() / folder);
    auto write = [&](const std::string& file, int age) {
        WriteBytes(root / file, "");
        timespec times[2]{};
        clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec -= age;
        times[0] = times[1];
        utimensat(AT_FDCWD, (root / file).c_str(), times, 0);
    };
    write("Zantro/" + idle + "/2024030510111212345678901234567890.txt", 120);
    write("Zantro/" + busy + "/old.txt", 120);
    write("Zantro/" + busy + "/new.txt", 5);
    write("Zantro/ann/trace.txt", 120);
    EXPECT_GE(SessionIdleSeconds(root / ("Zantro/" + idle)), 120);
    EXPECT_LT(SessionIdleSeconds(root / ("Zantro/" + busy)), 60);
    EXPECT_EQ(SessionIdleSeconds(root / "Zantro/nosuch"), -1);
    EXPECT_EQ(SweepIdleSessions(root.path().string(), 60), 1);
    EXPECT_FALSE(fs::exists(root.path() / "Zantro" / idle));
    EXPECT_FALSE(fs::exists(root.path() / "zantro" / idle));
    EXPECT_TRUE(fs::exists(root.path() / "Zantro" / busy));
    EXPECT_TRUE(fs::exists(root.path() / "Zantro/ann/trace.txt"));
    // A session id that may not name a folder names none, and removing it removes nothing.
    EXPECT_EQ(SessionFolderPath(root.path().string(), "../x"), "");
    EXPECT_TRUE(RemoveSessionFolders(root.path().string(), "../x"));
    EXPECT_TRUE(fs::exists(root.path() / "Zantro" / busy));
}

// A stamp puts a key file's last write at the present second of the host's clock, whatever second it had
// (an earlier one, or one ahead from another host's clock); both forms of it do; a file that is not there
// is not stamped.
TEST(SessionFolders, AStampIsThePresentSecond) {
    TempFolder root;
    const std::filesystem::path file = root.path() / "key.txt";
    WriteBytes(file, "");
    auto setSecond = [&](int64_t offset) {
        timespec times[2]{};
        clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec += offset;
        times[0] = times[1];
        utimensat(AT_FDCWD, file.c_str(), times, 0);
    };
    auto second = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return static_cast<int64_t>(st.st_mtim.tv_sec);
    };
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return static_cast<int64_t>(t.tv_sec);
    };
    for (bool (*stamp)(const std::string&) : {&StampKeyFile, &StampKeyFileInSecond}) {
        for (const int64_t offset : {-120, -1, 0, 3600}) {
            SCOPED_TRACE(offset);
            setSecond(offset);
            const int64_t before = now();
            EXPECT_TRUE(stamp(file.string()));
            const int64_t after = now();
            EXPECT_GE(second(file), before);
            EXPECT_LE(second(file), after);
        }
        EXPECT_FALSE(stamp((root.path() / "nosuch.txt").string()));
    }
}

}  // namespace
