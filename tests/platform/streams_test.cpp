#include "platform/Streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Base64.h"
#include "platform/Exception.h"
#include "platform/Hash.h"

using namespace platform;

namespace {

TEST(Streams, MemoryStreamPositionAndSize) {
    TMemoryStream s;
    s.WriteString("hello world");
    EXPECT_EQ(s.Position(), 11);
    EXPECT_EQ(s.Size(), 11);
    s.SetPosition(6);
    s.WriteString("there!");
    EXPECT_EQ(s.Bytes(), "hello there!");
    s.Seek(-6, soEnd);
    EXPECT_EQ(s.ReadAll(), "there!");
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_THROW(s.ReadBuffer(&c, 1), EInOutError);
    s.SetSize(5);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Bytes(), "hello");
}

TEST(Streams, CopyFromZeroCopiesTheWholeSourceFromItsStart) {
    TStringStream source("abcdef");
    source.SetPosition(4);
    TMemoryStream target;
    target.WriteString(">");
    EXPECT_EQ(target.CopyFrom(source, 0), 6);
    EXPECT_EQ(target.Bytes(), ">abcdef");
    source.SetPosition(2);
    EXPECT_EQ(target.CopyFrom(source, 3), 3);
    EXPECT_EQ(target.Bytes(), ">abcdefcde");
    source.SetPosition(5);
    EXPECT_THROW(target.CopyFrom(source, 3), EInOutError);
}

TEST(Streams, StringStreamHoldsBytesInItsEncoding) {
    TStringStream ansi("caf\xc3\xa9", "WINDOWS-1252");
    EXPECT_EQ(ansi.RawBytes(), "caf\xe9");
    EXPECT_EQ(ansi.DataString(), "caf\xc3\xa9");
    TStringStream utf16("A\xc3\xa9", "UTF-16LE");
    EXPECT_EQ(utf16.RawBytes(), std::string("A\0\xe9\0", 4));
    TStringStream utf8("caf\xc3\xa9");
    EXPECT_EQ(utf8.Size(), 5);
}

TEST(Streams, FileStreamCreateReadWriteAndErrors) {
    char pattern[] = "/tmp/qo_streams_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
        TFileStream out(dir + "\\f.bin", fmCreate);
        out.WriteString(std::string("ab\0cd", 5));
        EXPECT_EQ(out.Size(), 5);
    }
    {
        TFileStream in(dir + "/f.bin", fmOpenRead | fmShareDenyWrite);
        in.Seek(2, soBeginning);
        EXPECT_EQ(in.ReadAll(), std::string("\0cd", 3));
        TMemoryStream copy;
        copy.CopyFrom(in, 0);
        EXPECT_EQ(copy.Size(), 5);
    }
    try {
        TFileStream missing(dir + "/none.bin", fmOpenRead);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + dir + "/none.bin\". ", 0), 0u)
            << e.what();
    }
    std::filesystem::remove_all(dir);
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(EncodeBase64(plain), encoded);
        EXPECT_EQ(DecodeBase64(encoded), plain);
    }
}

TEST(Base64, LongInputHasNoLineBreaksAndBinaryRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i & 0xff);
    const std::string encoded = EncodeBase64(bytes);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.size(), 400u);
    EXPECT_EQ(DecodeBase64(encoded), bytes);
    EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(DecodeBase64(" \t\r\n"), "");
    EXPECT_EQ(DecodeBase64("\tZm9vYmFy "), "foobar");
    EXPECT_THROW(DecodeBase64("Zm9"), EConvertError);
    EXPECT_THROW(DecodeBase64("Zm*v"), EConvertError);
}

TEST(Hash, Md5LowerCaseHexOfUtf8Bytes) {
    EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(MD5Hex("\xc3\xa9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

}  // namespace
