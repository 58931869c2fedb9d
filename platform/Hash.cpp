/*
 * Computes MD5 digests as hex text and compares byte strings in constant time, both through
 * OpenSSL.
 */
#include "platform/Hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/Exception.h"

namespace platform {

std::string MD5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw Exception("MD5 digest failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first: 0x3A gives '3', then 'a'.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool SameBytes(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp reads a.size() bytes from both, so unequal lengths must return first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace platform
