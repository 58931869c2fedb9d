// HMAC-SHA256 digits and keystream of the session keys.
#include "data/SessionKeyCode.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstdio>

#include "platform/Exception.h"

namespace sessionkeys {
namespace {

std::string Hmac(const std::string& secret, const std::string& message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (secret.empty() ||
        !HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len))
        throw platform::Exception("No session secret to build or read keys with");
    return std::string(reinterpret_cast<const char*>(out), len);
}

}  // namespace

std::string MacDigits(const std::string& secret, const std::string& kind, const std::string& time14,
                      const std::string& text) {
    std::string message = "mac";
    message += '\0';
    message += kind;
    message += '\0';
    message += time14;
    message += '\0';
    message += text;
    const std::string h = Hmac(secret, message);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(h[i]);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llu", static_cast<unsigned long long>(v % 10000000000000000ULL));
    return buf;
}

std::vector<int> KeyStream(const std::string& secret, const std::string& digitPart, std::size_t n) {
    std::vector<int> values;
    values.reserve(n);
    for (uint32_t block = 0; values.size() < n; ++block) {
        std::string message = "ks";
        message += '\0';
        message += digitPart;
        message += '\0';
        for (int shift = 24; shift >= 0; shift -= 8) message += static_cast<char>((block >> shift) & 0xFF);
        const std::string h = Hmac(secret, message);
        for (std::size_t i = 0; i + 1 < h.size() && values.size() < n; i += 2)
            values.push_back(
                ((static_cast<unsigned char>(h[i]) << 8) | static_cast<unsigned char>(h[i + 1])) % 10000);
    }
    return values;
}

}  // namespace sessionkeys
