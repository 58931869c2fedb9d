#include "foundation/uAES.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
            throw EConvertError("'$" + std::string(hex.substr(hex.size() - 1)) + "' is not a valid integer value");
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
    std::string bytes = HexToBytes(hex);
    if (bytes.size() < 4) throw EInOutError("Stream read error");
    std::size_t position = 4;
    std::string plain;
    plain.reserve(bytes.size());
    AESStreamDecrypt(bytes, position, static_cast<std::int32_t>(bytes.size() - 4), DeriveKey(key), plain);
    return plain;
}

bool FieldCipherKeyIsDelivered() {
    const char* v = std::getenv("QO_FIELD_CIPHER_KEY");
    return !(v && *v);
}

std::string FieldCipherKey() {
    return FieldCipherKeyIsDelivered() ? std::string(kDeliveredFieldCipherKey)
                                       : std::string(std::getenv("QO_FIELD_CIPHER_KEY"));
}

std::string EncryptStr(const std::string& Value) {
    return EncryptStr(Value, FieldCipherKey());
}

std::string EncryptStr(const std::string& Value, const std::string& key) {
    return EncryptAESString(Utf8ToAnsi(Value), key);
}

std::string DecryptStr(const std::string& Value) {
    return DecryptStr(Value, FieldCipherKey());
}

std::string DecryptStr(const std::string& Value, const std::string& key) {
    return AnsiToUtf8(TrimBlanks(DecryptAESString(Value, key)));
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

std::string DecryptFldValue(const std::string& Value, const std::string& dt, const std::string& key) {
    if (Value.empty() || !IsCipheredType(dt)) return Value;
    try {
        return DecryptStr(Value, key);
    } catch (const std::exception&) {
    }
    // Values of this shape carry their own 14-character key text in front of their hex form.
    try {
        return DecryptStr(Value.substr(std::min<std::size_t>(14, Value.size())), Value.substr(0, 14));
    } catch (const std::exception&) {
    }
    return Value;
}
