#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/uAES.h"
#include "foundation/uElAES.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"

namespace {

const std::string kKey = "9E1F5C0B8A6D2E4F7B3C9A1D5E8F0C6B";

// The characters at or below the blank taken off both ends, as a reader of the 8-bit text does.
std::string_view TrimBlanksOf(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

struct CipherVector {
    std::string plain;  // 8-bit text
    std::string key;
    std::string hex;
};

// Test names stay short: the cases hold bytes that do not print well.
void PrintTo(const CipherVector&, std::ostream* os) {
    *os << "case";
}

class CipherVectors : public ::testing::TestWithParam<CipherVector> {};

TEST_P(CipherVectors, EnciphersToTheExactHexAndBack) {
    const auto& v = GetParam();
    EXPECT_EQ(EncryptAESString(v.plain, v.key), v.hex);
    if (v.plain.empty()) return;  // nothing to decipher: see EmptyCipherTextRaisesInvalidBufferSize
    std::string plain = DecryptAESString(v.hex, v.key);
    ASSERT_EQ(plain.size() % 16, 0u);
    EXPECT_EQ(plain.substr(0, v.plain.size()), v.plain);
    EXPECT_EQ(plain.find_first_not_of('\0', v.plain.size()), std::string::npos);  // zero padding kept
}

INSTANTIATE_TEST_SUITE_P(
    Golden, CipherVectors,
    ::testing::Values(
        CipherVector{"Hello", kKey, "05000000A87538A87DB1230865CF647C44B39688"},
        CipherVector{"0123456789ABCDEF", kKey, "1000000094D798BF87BE039A9E83323EC7F1881D"},
        CipherVector{"0123456789ABCDEFG", kKey,
                     "1100000094D798BF87BE039A9E83323EC7F1881DD2237C5EC3B001BB6E9300082F4EDA3A"},
        // Only the first 16 characters of the key count; a short key is zero-padded.
        CipherVector{"Hello", "9E1F5C0B8A6D2E4F", "05000000A87538A87DB1230865CF647C44B39688"},
        CipherVector{"Hello", "9E1F5C0B8A6D2E4FXXXXXXXX", "05000000A87538A87DB1230865CF647C44B39688"},
        CipherVector{"Hello", "abc", "050000004306B5C67F9C502FAE7D8FCF61781D4E"},
        CipherVector{"", kKey, "00000000"}));

TEST(Cipher, LowerCaseHexDeciphersLikeUpperCase) {
    EXPECT_EQ(DecryptStr("05000000a87538a87db1230865cf647c44b39688", kKey), "Hello");
}

TEST(Cipher, EmptyCipherTextRaisesInvalidBufferSize) {
    try {
        DecryptAESString("00000000", kKey);
        FAIL() << "no error";
    } catch (const EAESError& e) {
        EXPECT_STREQ(e.what(), "Invalid buffer size for decryption");
    }
}

TEST(Cipher, DecipheringErrorsReachTheCallerOfDecryptStr) {
    EXPECT_THROW(DecryptStr("05000000ZZ", kKey), platform::EConvertError);
    try {
        DecryptStr("0500zz", kKey);
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'$zz' is not a valid integer value");
    }
    // the first pair that is not two hexadecimal digits is named, then a lone last digit
    const std::pair<const char*, const char*> faults[] = {
        {"05zz00yy", "'$zz' is not a valid integer value"},
        {"0500a0g1z", "'$g1' is not a valid integer value"},
        {"0500000z", "'$0z' is not a valid integer value"},
        {"05000000A", ""},  // a lone last digit stands for its own value; the text is then too short
        {"05000000g", "'$g' is not a valid integer value"},
    };
    for (const auto& [text, message] : faults) {
        try {
            DecryptStr(text, kKey);
            ADD_FAILURE() << text << ": no error";
        } catch (const platform::EConvertError& e) {
            EXPECT_STREQ(e.what(), message) << text;
        } catch (const std::exception& e) {
            EXPECT_STREQ("", message) << text << ": " << e.what();
        }
    }
    EXPECT_THROW(DecryptStr("050000", kKey), platform::Exception);          // prefix incomplete
    EXPECT_THROW(DecryptStr("05000000A87538A87DB12308", kKey), EAESError);  // not a whole block
}

TEST(Cipher, TextsTravelInTheAnsiCodePage) {
    // "café": é is one byte (E9) in code page 1252.
    EXPECT_EQ(EncryptStr("caf\xC3\xA9", kKey), "04000000EACF65EA50ACDD1CCD5BF66B1988D3B8");
    EXPECT_EQ(DecryptStr("04000000EACF65EA50ACDD1CCD5BF66B1988D3B8", kKey), "caf\xC3\xA9");
}

// Each script enciphered and read back whole; what the code page holds is enciphered in it, exactly as
// every stored value of such text is, anything else as UTF-8 behind a zero byte.
TEST(Cipher, EveryCharacterIsKept) {
    const std::string mark(1, '\0');
    const struct {
        const char* text;
        bool inCodePage;
    } cases[] = {
        {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC", false},  // Greek
        {"\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB", false},                  // Cyrillic
        {"\xE6\xBC\xA2\xE5\xAD\x97", false},                                          // CJK
        {"\xF0\x9F\x98\x80 ok", false},                                               // emoji
        {"\xC3\x9C\xE2\x82\xAC\xE6\xBC\xA2\xF0\x9F\x98\x80 x", false},                // mixed
        {"\xC3\x9C\xE2\x82\xAC x", true},                                             // Ü€ x: in 1252
        {"\xC3\xAF\xC2\xBB\xC2\xBF plain", true},  // the UTF-8 byte-order mark's bytes in 1252: no mark
        {"  two blanks each side  ", true},
        {"\tend of line\r\n", true},
        {" ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string stored = EncryptFldValue(c.text, "c", kKey);
        EXPECT_EQ(DecryptFldValue(stored, "c", kKey), c.text);
        const std::string plain = DecryptAESString(stored, kKey);
        if (c.inCodePage) {
            EXPECT_EQ(stored, EncryptAESString(platform::Utf8ToAnsi(c.text), kKey));
        } else {
            EXPECT_EQ(plain.substr(0, mark.size() + std::string(c.text).size()), mark + c.text);
        }
    }
    // A text that begins or ends with a zero byte travels behind the mark, so that only the mark is taken
    // off and the zero bytes stay (at the end of a code-page text they would read as padding).
    for (const std::string& zeros : {std::string("\0zero", 5), std::string("zero\0", 5), std::string("\0", 1),
                                     std::string("\0\xCE\xB1\0\0", 5), std::string(16, '\0')}) {
        SCOPED_TRACE(zeros.size());
        EXPECT_EQ(DecryptFldValue(EncryptFldValue(zeros, "c", kKey), "c", kKey), zeros);
    }
    // The session operation keeps the characters and, as ever, trims.
    EXPECT_EQ(DecryptStr(EncryptStr(" \xE6\xBC\xA2 ", kKey), kKey), "\xE6\xBC\xA2");
}

// Values stored before there was a mark: their code-page text read as it always was, blanks kept where
// the prefix counts them; a value whose prefix does not give its length (padding that is not zero bytes)
// read trimmed, as every such value was.
TEST(Cipher, ValuesStoredInTheCodePageReadAsBefore) {
    const std::string oldForm = EncryptAESString("  caf\xE9 ?? ", kKey);  // a code-page text with blanks
    EXPECT_EQ(DecryptFldValue(oldForm, "c", kKey), "  caf\xC3\xA9 ?? ");
    EXPECT_EQ(DecryptStr(oldForm, kKey), "caf\xC3\xA9 ??");
    // The golden vector of "Hello", and the same blocks behind a prefix that claims 9 bytes.
    EXPECT_EQ(DecryptFldValue("05000000A87538A87DB1230865CF647C44B39688", "c", kKey), "Hello");
    EXPECT_EQ(DecryptFldValue("09000000A87538A87DB1230865CF647C44B39688", "c", kKey), "Hello");
    // A reader that knows no mark trims it off with the padding, and reads the UTF-8 bytes in the code page.
    const std::string marked = EncryptFldValue("\xCE\xB1", "c", kKey);
    EXPECT_EQ(platform::AnsiToUtf8(std::string(TrimBlanksOf(DecryptAESString(marked, kKey)))),
              "\xC3\x8E\xC2\xB1");
}

// A value read under the key it was enciphered with reads as its text; under another key as unreadable
// (its padding is not zero: every length that leaves some); a text that is no cipher text as plain.
TEST(Cipher, AValueEncipheredUnderAnotherKeyIsToldFromItsText) {
    const std::string other = "another key text";
    std::string text;
    for (int length = 1; length <= 40; ++length) {
        text += static_cast<char>('a' + length % 26);
        SCOPED_TRACE(length);
        const std::string stored = EncryptFldValue(text, "t", kKey);
        EXPECT_EQ(ReadingOfFldValue(stored, kKey), TFieldValueReading::Readable);
        if (length % 16 != 0) {
            EXPECT_EQ(ReadingOfFldValue(stored, other), TFieldValueReading::Unreadable);
        }
    }
    EXPECT_EQ(ReadingOfFldValue(EncryptFldValue("\xE6\xBC\xA2 token", "t", kKey), kKey),
              TFieldValueReading::Readable);
    EXPECT_EQ(ReadingOfFldValue("ghp_plainTextToken", kKey), TFieldValueReading::Plain);
    EXPECT_EQ(ReadingOfFldValue("", kKey), TFieldValueReading::Plain);
    const std::string ownKey = "K1K2K3K4K5K6K7";
    EXPECT_EQ(ReadingOfFldValue(ownKey + EncryptAESString("token", ownKey), kKey),
              TFieldValueReading::Readable);
    // Under the key alone: a value that carries its own key tells nothing of the key asked about.
    EXPECT_EQ(ReadingUnderKey(ownKey + EncryptAESString("token", ownKey), kKey), TFieldValueReading::Plain);
    EXPECT_EQ(ReadingUnderKey(EncryptFldValue("token", "t", kKey), kKey), TFieldValueReading::Readable);
    EXPECT_EQ(ReadingUnderKey(EncryptFldValue("token", "t", kKey), other), TFieldValueReading::Unreadable);
    EXPECT_EQ(ReadingUnderKey("ghp_plainTextToken", kKey), TFieldValueReading::Plain);
    // Control characters are no text: a 16-byte value whose blocks decipher to them under this key.
    EXPECT_EQ(ReadingOfFldValue(EncryptAESString(std::string("0123456789abcde\x01"), kKey), kKey),
              TFieldValueReading::Unreadable);
}

TEST(Cipher, DecryptStrTrimsBlanksAndPadding) {
    EXPECT_EQ(DecryptStr(EncryptStr("  secret \t", kKey), kKey), "secret");
}

struct FieldCase {
    std::string value;
    std::string dt;
    bool enciphered;
};

// Test names stay short: the cases hold bytes that do not print well.
void PrintTo(const FieldCase&, std::ostream* os) {
    *os << "case";
}

class FieldValues : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldValues, OnlyNonEmptyCharacterAndTextValuesAreEnciphered) {
    const auto& c = GetParam();
    std::string stored = EncryptFldValue(c.value, c.dt, kKey);
    if (c.enciphered) {
        EXPECT_EQ(stored, EncryptStr(c.value, kKey));
        EXPECT_EQ(DecryptFldValue(stored, c.dt, kKey), c.value);
    } else {
        EXPECT_EQ(stored, c.value);
        EXPECT_EQ(DecryptFldValue(c.value, c.dt, kKey), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(DataTypeLetters, FieldValues,
                         ::testing::Values(FieldCase{"pass", "c", true}, FieldCase{"pass", "t", true},
                                           FieldCase{"pass", "C", false}, FieldCase{"pass", "T", false},
                                           FieldCase{"pass", "n", false}, FieldCase{"pass", "", false},
                                           FieldCase{"", "c", false}, FieldCase{"pass", "cc", false}));

TEST(FieldCipher, PlainValueComesBackUnchanged) {
    EXPECT_EQ(DecryptFldValue("not enciphered", "t", kKey), "not enciphered");
    EXPECT_EQ(DecryptFldValue("0500", "c", kKey), "0500");
}

TEST(FieldCipher, ValueCarryingItsOwnKeyInFrontDeciphers) {
    std::string ownKey = "K1K2K3K4K5K6K7";  // 14 characters
    std::string stored = ownKey + EncryptAESString("token", ownKey);
    EXPECT_EQ(DecryptFldValue(stored, "t", kKey), "token");
}

TEST(FieldCipher, KeySettingComesFromTheEnvironmentWithTheDeliveredDefault) {
    unsetenv("QO_FIELD_CIPHER_KEY");
    EXPECT_EQ(FieldCipherKey(), kKey);
    EXPECT_EQ(EncryptFldValue("Hello", "t"), "05000000A87538A87DB1230865CF647C44B39688");
    setenv("QO_FIELD_CIPHER_KEY", "abc", 1);
    EXPECT_EQ(EncryptStr("Hello"), "050000004306B5C67F9C502FAE7D8FCF61781D4E");
    EXPECT_EQ(DecryptFldValue("050000004306B5C67F9C502FAE7D8FCF61781D4E", "c"), "Hello");
    unsetenv("QO_FIELD_CIPHER_KEY");
}

TEST(ElAES, CountRulesOfTheStreamOperations) {
    TAESKey128 key{};
    std::string source(40, 'x');
    std::string dest;
    std::size_t position = 30;
    AESStreamEncrypt(source, position, 100, key, dest);  // cut to the 10 bytes left, one padded block
    EXPECT_EQ(dest.size(), 16u);
    EXPECT_EQ(position, 40u);
    dest.clear();
    AESStreamEncrypt(source, position, 0, key, dest);  // 0: whole source from its start
    EXPECT_EQ(dest.size(), 48u);
    std::string back;
    position = 0;
    AESStreamDecrypt(dest, position, 0, key, back);
    EXPECT_EQ(back.substr(0, 40), source);
    position = 0;
    EXPECT_THROW(AESStreamDecrypt(dest, position, 20, key, back), EAESError);
}

}  // namespace

namespace {

TEST(ElAESStreams, StreamFormsFollowTheSameCountRules) {
    TAESKey128 key{};
    std::copy_n("9E1F5C0B8A6D2E4F", 16, key.begin());
    platform::TMemoryStream source;
    source.WriteString("Hello");  // position at the end: count 0 still takes the whole source
    platform::TMemoryStream dest;
    AESStreamEncrypt(source, 0, key, dest);
    std::string hex;
    for (unsigned char b : dest.Bytes()) {
        static const char d[] = "0123456789ABCDEF";
        hex += d[b >> 4];
        hex += d[b & 15];
    }
    EXPECT_EQ(hex, "A87538A87DB1230865CF647C44B39688");  // the 5-byte vector behind its prefix

    platform::TMemoryStream plain;
    dest.SetPosition(0);
    AESStreamDecrypt(dest, 16, key, plain);
    EXPECT_EQ(plain.Bytes(), std::string("Hello\0\0\0\0\0\0\0\0\0\0\0", 16));

    dest.SetPosition(3);
    platform::TMemoryStream ignored;
    EXPECT_THROW(AESStreamDecrypt(dest, 16, key, ignored), EAESError);  // cut to 13 bytes left
}

TEST(ElAESStreams, LargeStreamRoundTrips) {
    TAESKey128 key{};
    std::string data;
    for (int i = 0; i < 200001; ++i) data += static_cast<char>(i * 7);
    platform::TMemoryStream source, enc, dec;
    source.WriteString(data);
    AESStreamEncrypt(source, 0, key, enc);
    EXPECT_EQ(enc.Size(), 200016);
    std::string flat;
    std::size_t pos = 0;
    AESStreamEncrypt(data, pos, 0, key, flat);
    EXPECT_EQ(enc.Bytes(), flat);
    AESStreamDecrypt(enc, 0, key, dec);
    EXPECT_EQ(dec.Bytes().substr(0, data.size()), data);
}

}  // namespace
