#include "foundation/uAES.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "foundation/uElAES.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"

using namespace platform;

namespace {

constexpr char kDeliveredFieldCipherKey[] = "9E1F5C0B8A6D2E4F7B3C9A1D5E8F0C6B";

TAESKey128 DeriveKey(std::string_view key) {
    TAESKey128 k{};
    for (std::size_t i = 0; i < k.size() && i < key.size(); ++i) k[i] = static_cast<std::uint8_t>(key[i]);
    return k;
}

// The value of each hexadecimal digit; -1 for other bytes.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
    return t;
}();

int HexDigit(char c) {
    return kHexValue[static_cast<unsigned char>(c)];
}

std::string HexToBytes(std::string_view hex) {
    std::string bytes((hex.size() + 1) / 2, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(hex.data());
    char* out = bytes.data();
    const std::size_t pairs = hex.size() / 2;
    int bad = 0;  // below zero once any digit was none
    for (std::size_t k = 0; k < pairs; ++k) {
        const int hi = kHexValue[in[2 * k]], lo = kHexValue[in[2 * k + 1]];
        bad |= hi | lo;
        out[k] = static_cast<char>(hi * 16 + lo);
    }
    if (bad < 0) {
        for (std::size_t i = 0;; i += 2)
            if ((HexDigit(hex[i]) | HexDigit(hex[i + 1])) < 0)
                throw EConvertError("'$" + std::string(hex.substr(i, 2)) + "' is not a valid integer value");
    }
    if (hex.size() % 2 != 0) {  // a lone last digit stands for its own value
        const int hi = HexDigit(hex.back());
        if (hi < 0)
            throw EConvertError("'$" + std::string(hex.substr(hex.size() - 1)) +
                                "' is not a valid integer value");
        out[pairs] = static_cast<char>(hi);
    }
    return bytes;
}

// Characters at or below the blank (the zero padding among them) removed at both ends.
std::string_view TrimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// A value's text travels through the cipher in the ANSI code page where that page holds every character
// of it, as every reader of stored values expects; a text with a character the page lacks travels as
// UTF-8 behind this mark, a zero byte, which no code-page text begins with (and which readers that know no
// mark trim off, with the padding). One byte, so that an enciphered column holds as much as it can.
constexpr std::string_view kUtf8Mark("\0", 1);

// The 8-bit text `Value` (UTF-8) is enciphered as.
std::string PlainOf(const std::string& Value) {
    std::string ansi = Utf8ToAnsi(Value);
    // A character the page lacks becomes one byte, fewer than its UTF-8 form: a text as long in both lost
    // nothing (ASCII, mostly). Text that is no UTF-8 keeps the page's conversion: nothing better can be
    // read back of it.
    // A text that begins or ends with a zero byte travels behind the mark too: only a marked text keeps the
    // zero bytes its prefix counts at its end (in any other they are the padding of another writer).
    const bool marked = ansi.rfind(kUtf8Mark, 0) == 0 || (!ansi.empty() && ansi.back() == '\0');
    if ((!marked && (ansi.size() == Value.size() || AnsiToUtf8(ansi) == Value)) || !IsValidUtf8(Value))
        return ansi;
    return std::string(kUtf8Mark) + Value;
}

// The UTF-8 text of a deciphered 8-bit text, with the characters at or below the blank trimmed off its
// ends when `trim`: behind the mark it is UTF-8 already (a marked text that is no UTF-8 is read in the code
// page, mark and all), otherwise it is in the ANSI code page.
std::string TextOf(std::string_view plain, bool trim) {
    if (plain.rfind(kUtf8Mark, 0) == 0 && IsValidUtf8(plain.substr(kUtf8Mark.size()))) {
        const std::string_view text = plain.substr(kUtf8Mark.size());
        return std::string(trim ? TrimBlanks(text) : text);
    }
    return AnsiToUtf8(trim ? TrimBlanks(plain) : plain);
}

// The parts of a deciphered value: the length its prefix gives (signed, as written) and every deciphered
// byte behind it, the last block's padding included.
struct TDeciphered {
    std::int32_t length = 0;
    std::string blocks;
};

TDeciphered Decipher(std::string_view hex, std::string_view key) {
    const std::string bytes = HexToBytes(hex);
    if (bytes.size() < 4) throw EInOutError("Stream read error");
    TDeciphered d;
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    d.length = static_cast<std::int32_t>(length);
    std::size_t position = 4;
    d.blocks.reserve(bytes.size());
    AESStreamDecrypt(bytes, position, static_cast<std::int32_t>(bytes.size() - 4), DeriveKey(key), d.blocks);
    return d;
}

// Whether the prefix gives the plain text's length exactly: it ends in the last block, and the rest of
// that block is zero padding. A text enciphered under another key leaves padding that is not zero.
bool WholeByItsLength(const TDeciphered& d) {
    if (d.length < 0 || static_cast<std::size_t>(d.length) > d.blocks.size() ||
        d.blocks.size() - static_cast<std::size_t>(d.length) >= 16)
        return false;
    return d.blocks.find_first_not_of('\0', static_cast<std::size_t>(d.length)) == std::string::npos;
}

// The plain text of a deciphered value: the bytes its prefix counts, blanks included (zero bytes a prefix
// counts at the end of a code-page text are padding: no such text ends in one; a marked text keeps them);
// a value whose prefix does not give its length so (another writer's) as it was always read: without the
// characters at or below the blank at its ends, the padding among them.
std::string_view PlainText(const TDeciphered& d) {
    if (!WholeByItsLength(d)) return TrimBlanks(d.blocks);
    std::string_view plain = std::string_view(d.blocks).substr(0, static_cast<std::size_t>(d.length));
    if (plain.rfind(kUtf8Mark, 0) == 0) return plain;
    while (!plain.empty() && plain.back() == '\0') plain.remove_suffix(1);
    return plain;
}

// Whether a text holds a control character other than tab, line feed and carriage return (C0, DEL, C1).
bool HoldsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    }
    return false;
}

// How a value reads under one key: not as a cipher text at all (nullopt), or as a text whether clean.
struct TReading {
    bool clean = false;
    std::string text;
};

std::optional<TReading> ReadUnder(std::string_view hex, std::string_view key) {
    TDeciphered d;
    try {
        d = Decipher(hex, key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    TReading r;
    r.text = TextOf(PlainText(d), false);
    r.clean = WholeByItsLength(d) && !HoldsControlCharacter(r.text);
    return r;
}

bool IsCipheredType(const std::string& dt) {
    return dt == "c" || dt == "t";
}

// The two digits of each byte value.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) t[b] = {digits[b >> 4], digits[b & 0x0F]};
    return t;
}();

void AppendHex(std::string& hex, std::string_view bytes) {
    const std::size_t at = hex.size();
    hex.resize(at + 2 * bytes.size());
    char* out = hex.data() + at;
    for (char c : bytes) {
        std::memcpy(out, kHexPairs[static_cast<unsigned char>(c)].data(), 2);
        out += 2;
    }
}

}  // namespace

std::string EncryptAESString(std::string_view plain, std::string_view key) {
    std::string prefix;
    auto length = static_cast<std::uint32_t>(static_cast<std::int32_t>(plain.size()));
    for (int i = 0; i < 4; ++i) prefix += static_cast<char>((length >> (8 * i)) & 0xFF);
    std::string hex;
    hex.reserve(2 * (4 + plain.size() + 16));
    AppendHex(hex, prefix);
    // Enciphered piece by piece (whole blocks; only the last piece is padded), so that no second copy of
    // the cipher text is held beside its hex form.
    const TAESKey128 aesKey = DeriveKey(key);
    constexpr std::size_t kPiece = 64 * 1024;
    std::string block;
    for (std::size_t position = 0; position < plain.size();) {
        block.clear();
        auto n = static_cast<std::int32_t>(std::min(kPiece, plain.size() - position));
        AESStreamEncrypt(plain, position, n, aesKey, block);
        AppendHex(hex, block);
    }
    return hex;
}

std::string DecryptAESString(std::string_view hex, std::string_view key) {
    return Decipher(hex, key).blocks;
}

TAESKey128 FieldCipherAESKey(std::string_view key) {
    return DeriveKey(key);
}

bool FieldCipherKeyIsDelivered() {
    const char* v = std::getenv("QO_FIELD_CIPHER_KEY");
    return !(v && *v);
}

std::string FieldCipherKeyUnsetWord() {
    return std::getenv("QO_FIELD_CIPHER_KEY") ? "empty" : "not set";
}

std::string FieldCipherKeyLengthNote() {
    if (FieldCipherKeyIsDelivered()) return {};
    const std::size_t n = FieldCipherKey().size();
    constexpr std::size_t kCipherBytes = std::tuple_size_v<TAESKey128>;
    if (n == kCipherBytes) return {};
    const std::string lead = "QO_FIELD_CIPHER_KEY holds " + std::to_string(n) + " characters: ";
    if (n > kCipherBytes) return lead + "its first 16 are the field cipher key, the rest is ignored";
    return lead + "the field cipher key is these and " + std::to_string(kCipherBytes - n) +
           " zero bytes, of less strength than 16 random characters";
}

std::string DeliveredFieldCipherKey() {
    return kDeliveredFieldCipherKey;
}

std::string FieldCipherKey() {
    return FieldCipherKeyIsDelivered() ? std::string(kDeliveredFieldCipherKey)
                                       : std::string(std::getenv("QO_FIELD_CIPHER_KEY"));
}

std::string EncryptStr(const std::string& Value) {
    return EncryptStr(Value, FieldCipherKey());
}

std::string EncryptStr(const std::string& Value, const std::string& key) {
    return EncryptAESString(PlainOf(Value), key);
}

std::string DecryptStr(const std::string& Value) {
    return DecryptStr(Value, FieldCipherKey());
}

std::string DecryptStr(const std::string& Value, const std::string& key) {
    const TDeciphered d = Decipher(Value, key);
    return TextOf(PlainText(d), true);
}

std::string EncryptFldValue(const std::string& Value, const std::string& dt) {
    return EncryptFldValue(Value, dt, FieldCipherKey());
}

std::string EncryptFldValue(const std::string& Value, const std::string& dt, const std::string& key) {
    if (Value.empty() || !IsCipheredType(dt)) return Value;
    return EncryptStr(Value, key);
}

std::string DecryptFldValue(const std::string& Value, const std::string& dt) {
    return DecryptFldValue(Value, dt, FieldCipherKey());
}

namespace {

// A value read under the 14-character key text it may carry in front of its hex form (values of that shape
// are stored too).
std::optional<TReading> ReadUnderOwnKey(const std::string& Value) {
    return ReadUnder(std::string_view(Value).substr(std::min<std::size_t>(14, Value.size())),
                     std::string_view(Value).substr(0, 14));
}

// A value's text under the key text, else under the key it may carry; nullopt when it is a cipher text
// under neither.
std::optional<TReading> ReadFldValue(const std::string& Value, const std::string& key) {
    std::optional<TReading> r = ReadUnder(Value, key);
    if (r && r->clean) return r;
    std::optional<TReading> own = ReadUnderOwnKey(Value);
    if (own && (own->clean || !r)) return own;
    return r;
}

}  // namespace

std::string DecryptFldValue(const std::string& Value, const std::string& dt, const std::string& key) {
    if (Value.empty() || !IsCipheredType(dt)) return Value;
    std::optional<TReading> r = ReadFldValue(Value, key);
    return r ? std::move(r->text) : Value;
}

TFieldValueReading ReadingOfFldValue(const std::string& Value, const std::string& key) {
    if (Value.empty()) return TFieldValueReading::Plain;
    const std::optional<TReading> r = ReadFldValue(Value, key);
    if (!r) return TFieldValueReading::Plain;
    return r->clean ? TFieldValueReading::Readable : TFieldValueReading::Unreadable;
}

TFieldValueReading ReadingUnderKey(const std::string& Value, const std::string& key) {
    if (Value.empty()) return TFieldValueReading::Plain;
    const std::optional<TReading> r = ReadUnder(Value, key);
    if (r && r->clean) return TFieldValueReading::Readable;
    const std::optional<TReading> own = ReadUnderOwnKey(Value);
    if (!r || (own && own->clean)) return TFieldValueReading::Plain;
    return TFieldValueReading::Unreadable;
}
