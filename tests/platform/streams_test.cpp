/*
 * Checks byte streams, Base64 and MD5. Memory, string and file streams share one manner of use: a
 * position that reads and writes move forward, and CopyFrom to pass bytes from one stream to
 * another. The Base64 decoder is held against fixed pairs and then against OpenSSL's block decoder
 * on random texts. The MD5 test compares lower-case hex digests.
 */
#include "platform/Streams.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <random>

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
    // Writing inside the stream overwrites and then grows it: six bytes from position 6 replace
    // "world" and make 12 bytes.
    s.SetPosition(6);
    s.WriteString("there!");
    EXPECT_EQ(s.Bytes(), "hello there!");
    s.Seek(-6, soEnd);
    EXPECT_EQ(s.ReadAll(), "there!");
    char c;
    // At the end Read reports 0 bytes, while ReadBuffer demands the full count and throws.
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_THROW(s.ReadBuffer(&c, 1), EInOutError);
    // Cutting the stream below the position, which was 12, pulls the position back to the new end.
    s.SetSize(5);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Bytes(), "hello");
}

TEST(Streams, CopyFromZeroCopiesTheWholeSourceFromItsStart) {
    TStringStream source("abcdef");
    source.SetPosition(4);
    TMemoryStream target;
    target.WriteString(">");
    // A count of 0 means the whole source from its start, whatever its position. Any other count
    // in this test starts at the position: 3 bytes from 2 are "cde".
    EXPECT_EQ(target.CopyFrom(source, 0), 6);
    EXPECT_EQ(target.Bytes(), ">abcdef");
    source.SetPosition(2);
    EXPECT_EQ(target.CopyFrom(source, 3), 3);
    EXPECT_EQ(target.Bytes(), ">abcdefcde");
    source.SetPosition(5);
    // One byte is left from position 5, so a copy of three throws.
    EXPECT_THROW(target.CopyFrom(source, 3), EInOutError);
}

TEST(Streams, StringStreamHoldsBytesInItsEncoding) {
    TStringStream ansi("caf\xc3\xa9", "WINDOWS-1252");
    // The constructor takes UTF-8 and stores the encoding's own bytes, here two bytes turned into
    // one; DataString converts back.
    EXPECT_EQ(ansi.RawBytes(), "caf\xe9");
    EXPECT_EQ(ansi.DataString(), "caf\xc3\xa9");
    TStringStream utf16("A\xc3\xa9", "UTF-16LE");
    // The length is given because the text holds zero bytes. No byte order mark is expected.
    EXPECT_EQ(utf16.RawBytes(), std::string("A\0\xe9\0", 4));
    TStringStream utf8("caf\xc3\xa9");
    EXPECT_EQ(utf8.Size(), 5);
}

TEST(Streams, FileStreamCreateReadWriteAndErrors) {
    char pattern[] = "/tmp/qo_streams_XXXXXX";
    // mkdtemp writes the folder's final name into the array, so the name may be read only after
    // this succeeds.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
        // Created with a backslash and opened below with a slash, so both must lead to the same
        // file. The block closes the stream before it is opened again.
        TFileStream out(dir + "\\f.bin", fmCreate);
        out.WriteString(std::string("ab\0cd", 5));
        EXPECT_EQ(out.Size(), 5);
    }
    {
        TFileStream in(dir + "/f.bin", fmOpenRead | fmShareDenyWrite);
        in.Seek(2, soBeginning);
        EXPECT_EQ(in.ReadAll(), std::string("\0cd", 3));
        TMemoryStream copy;
        // ReadAll left the position at the end, and the count of 0 goes back to the start for all
        // 5 bytes.
        copy.CopyFrom(in, 0);
        EXPECT_EQ(copy.Size(), 5);
    }
    try {
        TFileStream missing(dir + "/none.bin", fmOpenRead);
        FAIL();
    } catch (const EInOutError& e) {
        // Only the start is compared; the reason after it comes from elsewhere.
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
    // 300 bytes are 100 groups of three, each giving four characters, with no padding. The loop
    // covers all 256 byte values.
    EXPECT_EQ(encoded.size(), 400u);
    EXPECT_EQ(DecodeBase64(encoded), bytes);
    EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(DecodeBase64(" \t\r\n"), "");
    EXPECT_EQ(DecodeBase64("\tZm9vYmFy "), "foobar");
    // Three characters are no full group of four, and the missing padding is not filled in.
    EXPECT_THROW(DecodeBase64("Zm9"), EConvertError);
    EXPECT_THROW(DecodeBase64("Zm*v"), EConvertError);
}

// Texts of random characters, mostly of the alphabet, decode as OpenSSL's block decoder reads them once
// blanks are left out and padding is dropped; the texts it refuses throw.
TEST(Base64, DecodesAsTheBlockDecoderReadsTheText) {
    const auto reference = [](const std::string& text, std::string& out) {
        std::string clean;
        for (char c : text)
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
        out.clear();
        // An empty text is valid and gives no bytes; returning here also keeps back() below from
        // an empty string.
        if (clean.empty()) return true;
        if (clean.size() % 4 != 0) return false;
        out.assign(clean.size() / 4 * 3, '\0');
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(clean.data()),
                                      static_cast<int>(clean.size()));
        if (n < 0) return false;
        // The block decoder counts padding as zero bytes, so its length is a multiple of three.
        // For "Zg==" it returns 3, and the two "=" bring that down to one byte.
        out.resize(static_cast<size_t>(n) - (clean.back() == '=') - (clean[clean.size() - 2] == '='));
        return true;
    };
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Four of the 13 characters are "=", so padding also turns up in places where it does not
    // belong.
    const std::string others = "==== \r\n\t-*.\x80\xff";
    // The fixed seed gives the same texts at each run, so a failure can be repeated.
    std::mt19937 rng(17);
    int refused = 0;
    for (int i = 0; i < 50000; ++i) {
        std::string text;
        // One text in four gets a length from 0 to 23; the others get a multiple of four up to 24,
        // so that enough of them can be valid.
        const size_t n = rng() % 4 == 0 ? rng() % 24 : 4 * (1 + rng() % 6);
        for (size_t k = 0; k < n; ++k)
            text += rng() % 16 == 0 ? others[rng() % others.size()] : alphabet[rng() % alphabet.size()];
        std::string want, got;
        const bool ok = reference(text, want);
        refused += !ok;
        ASSERT_EQ(TryDecodeBase64(text, got), ok) << text;
        if (ok) {
            ASSERT_EQ(got, want) << text;
            ASSERT_EQ(DecodeBase64(text), want) << text;
        } else {
            ASSERT_THROW(DecodeBase64(text), EConvertError) << text;
        }
    }
    // Guards the mix of texts: if nearly all were refused, or hardly any, the comparison would say
    // little.
    EXPECT_GT(refused, 1000);
    EXPECT_LT(refused, 40000);
}

TEST(Hash, Md5LowerCaseHexOfUtf8Bytes) {
    EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(MD5Hex("\xc3\xa9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

}  // namespace
