// HMAC-SHA256 digits and keystream of the session keys.
#include "data/SessionKeyCode.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Exception.h"

namespace sessionkeys {
namespace {

constexpr const char* kNoSecret = "No session secret to build or read keys with";
constexpr std::size_t kBlock = 64;  // SHA-256's block, the size of HMAC's pads

// SHA-256 fetched once from the default provider: an algorithm handle that never changes once made. Named
// or implicit fetches (the one-shot HMAC makes two per message) take the provider store's lock, which the
// host's workers would queue on for every key they make or read.
const EVP_MD* Sha256() {
    static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return md;
}

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// HMAC-SHA256 (RFC 2104) under one secret: its inner and outer pads are hashed once, each message then
// continues from copies of those states.
class KeyedSha256 {
public:
    explicit KeyedSha256(const std::string& secret)
        : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new()), work_(EVP_MD_CTX_new()) {
        const EVP_MD* md = Sha256();
        if (secret.empty() || !md || !inner_ || !outer_ || !work_) throw platform::Exception(kNoSecret);
        unsigned char key[kBlock] = {};
        if (secret.size() > kBlock) {
            unsigned int len = 0;
            if (!EVP_Digest(secret.data(), secret.size(), key, &len, md, nullptr))
                throw platform::Exception(kNoSecret);
        } else {
            std::memcpy(key, secret.data(), secret.size());
        }
        unsigned char ipad[kBlock], opad[kBlock];
        for (std::size_t i = 0; i < kBlock; ++i) {
            ipad[i] = static_cast<unsigned char>(key[i] ^ 0x36);
            opad[i] = static_cast<unsigned char>(key[i] ^ 0x5c);
        }
        const bool ok =
            EVP_DigestInit_ex(inner_.get(), md, nullptr) && EVP_DigestUpdate(inner_.get(), ipad, kBlock) &&
            EVP_DigestInit_ex(outer_.get(), md, nullptr) && EVP_DigestUpdate(outer_.get(), opad, kBlock);
        OPENSSL_cleanse(key, sizeof key);
        OPENSSL_cleanse(ipad, sizeof ipad);
        OPENSSL_cleanse(opad, sizeof opad);
        if (!ok) throw platform::Exception(kNoSecret);
    }

    std::string Of(const std::string& message) const {
        unsigned char inner[EVP_MAX_MD_SIZE], out[EVP_MAX_MD_SIZE];
        unsigned int innerLen = 0, len = 0;
        if (!EVP_MD_CTX_copy_ex(work_.get(), inner_.get()) ||
            !EVP_DigestUpdate(work_.get(), message.data(), message.size()) ||
            !EVP_DigestFinal_ex(work_.get(), inner, &innerLen) ||
            !EVP_MD_CTX_copy_ex(work_.get(), outer_.get()) ||
            !EVP_DigestUpdate(work_.get(), inner, innerLen) || !EVP_DigestFinal_ex(work_.get(), out, &len))
            throw platform::Exception(kNoSecret);
        return std::string(reinterpret_cast<const char*>(out), len);
    }

private:
    MdCtx inner_, outer_, work_;
};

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
    const std::string h = KeyedSha256(secret).Of(message);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(h[i]);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llu", static_cast<unsigned long long>(v % 10000000000000000ULL));
    return buf;
}

std::vector<int> KeyStream(const std::string& secret, const std::string& digitPart, std::size_t n) {
    std::vector<int> values;
    values.reserve(n);
    if (n == 0) return values;
    const KeyedSha256 hmac(secret);
    for (uint32_t block = 0; values.size() < n; ++block) {
        std::string message = "ks";
        message += '\0';
        message += digitPart;
        message += '\0';
        for (int shift = 24; shift >= 0; shift -= 8) message += static_cast<char>((block >> shift) & 0xFF);
        const std::string h = hmac.Of(message);
        for (std::size_t i = 0; i + 1 < h.size() && values.size() < n; i += 2)
            values.push_back(
                ((static_cast<unsigned char>(h[i]) << 8) | static_cast<unsigned char>(h[i + 1])) % 10000);
    }
    return values;
}

}  // namespace sessionkeys
