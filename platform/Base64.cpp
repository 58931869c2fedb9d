#include "platform/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/Exception.h"

namespace platform {

std::string EncodeBase64(const std::string& bytes) {
    if (bytes.empty()) return std::string();
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

namespace {

constexpr unsigned char kNotInAlphabet = 0xFF;

// The value of each character of the alphabet; "=" reads as 0, as the general decoder reads it.
constexpr auto kSextets = [] {
    std::array<unsigned char, 256> t{};
    t.fill(kNotInAlphabet);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    t['='] = 0;
    return t;
}();

// Decodes a text of whole groups of four alphabet characters (or "="); false, with `out` left
// unspecified, at any other character.
bool DecodeGroups(std::string_view text, std::string& out) {
    out.resize(text.size() / 4 * 3);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    char* to = out.data();
    for (size_t i = 0; i < text.size(); i += 4, to += 3) {
        const unsigned a = kSextets[in[i]], b = kSextets[in[i + 1]], c = kSextets[in[i + 2]],
                       d = kSextets[in[i + 3]];
        if ((a | b | c | d) & 0x80) return false;  // kNotInAlphabet among them
        const unsigned group = a << 18 | b << 12 | c << 6 | d;
        to[0] = static_cast<char>(group >> 16);
        to[1] = static_cast<char>(group >> 8);
        to[2] = static_cast<char>(group);
    }
    return true;
}

}  // namespace

bool TryDecodeBase64(std::string_view text, std::string& bytes) {
    // line breaks and blanks are left out (a text without them is decoded as it stands)
    const auto blank = [](char letter) {
        return letter == '\r' || letter == '\n' || letter == ' ' || letter == '\t';
    };
    const bool hasBlanks = std::any_of(text.begin(), text.end(), blank);
    std::string spaced;
    if (hasBlanks) {
        spaced.reserve(text.size());
        for (char c : text)
            if (!blank(c)) spaced += c;
    }
    const std::string_view clean = hasBlanks ? std::string_view(spaced) : text;
    bytes.clear();
    if (clean.empty()) return true;
    if (clean.size() % 4 != 0) return false;
    std::size_t padding = 0;
    if (clean[clean.size() - 1] == '=') ++padding;
    if (clean[clean.size() - 2] == '=') ++padding;
    if (!DecodeGroups(clean, bytes)) {
        // other characters: read as the general decoder reads them
        bytes.assign(clean.size() / 4 * 3, '\0');
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(clean.data()),
                                      static_cast<int>(clean.size()));
        if (n < 0) {
            bytes.clear();
            return false;
        }
        bytes.resize(static_cast<std::size_t>(n));
    }
    // The padding decodes to as many zero bytes at the end (never more than were decoded).
    bytes.erase(bytes.size() - std::min(padding, bytes.size()));
    return true;
}

std::string DecodeBase64(const std::string& text) {
    std::string out;
    if (!TryDecodeBase64(text, out)) throw EConvertError("Invalid Base64 text");
    return out;
}

}  // namespace platform
