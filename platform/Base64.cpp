#include "platform/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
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

std::string DecodeBase64(const std::string& text) {
    // line breaks and blanks are left out (a text without them is decoded as it stands)
    const auto blank = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; };
    const bool hasBlanks = std::any_of(text.begin(), text.end(), blank);
    std::string spaced;
    if (hasBlanks) {
        spaced.reserve(text.size());
        for (char c : text)
            if (!blank(c)) spaced += c;
    }
    const std::string& clean = hasBlanks ? spaced : text;
    if (clean.empty()) return std::string();
    if (clean.size() % 4 != 0) throw EConvertError("Invalid Base64 text");
    std::size_t padding = 0;
    if (clean[clean.size() - 1] == '=') ++padding;
    if (clean[clean.size() - 2] == '=') ++padding;
    std::string out(clean.size() / 4 * 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) throw EConvertError("Invalid Base64 text");
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

}  // namespace platform
