/*
 * Makes and verifies a salted check value of a cipher key, and words the refusal when the
 * program's key does not match. Making one draws a random salt and computes a MAC over its hex
 * text; verifying splits the stored text, recomputes the MAC from the same salt and compares. The
 * refusal for a stored check value passes that test as a callback to the general overload, which
 * chooses its advice by the key in use.
 */
#include "foundation/FieldCipherKeyCheck.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <string_view>

#include "foundation/uAES.h"
#include "platform/Hash.h"

namespace {

constexpr std::size_t kSaltBytes = 16;
// Part of every MAC's message, so changing this text makes the check values already recorded fit
// no key.
constexpr char kLabel[] = "field cipher key check ";

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// SHA-256 fetched once: a named or implicit fetch (the one-shot HMAC makes two) takes the provider store's
// lock, which a host's workers would queue on at every call's check.
const EVP_MD* Sha256() {
    // The result is kept for the life of the process, a failed fetch included: PaddedDigest then
    // throws on each call.
    static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return md;
}

// SHA-256 of a block-sized pad followed by `message`.
std::array<unsigned char, 32> PaddedDigest(const std::array<unsigned char, 64>& pad,
                                           std::string_view message) {
    std::string data(reinterpret_cast<const char*>(pad.data()), pad.size());
    data += message;
    std::array<unsigned char, 32> out{};
    unsigned int length = 0;
    if (!Sha256() || !EVP_Digest(data.data(), data.size(), out.data(), &length, Sha256(), nullptr))
        throw platform::Exception("The field cipher key's check value cannot be computed");
    // The copy starts with the pad, which is the key XORed with a constant, so those bytes are
    // wiped before the string is freed.
    OPENSSL_cleanse(data.data(), pad.size());
    return out;
}

// The MAC of a salt (its hex text) under the key's cipher bytes: HMAC-SHA256 (RFC 2104).
std::string MacOf(const std::string& saltHex, const std::string& key) {
    const TAESKey128 cipherKey = FieldCipherAESKey(key);
    std::array<unsigned char, 64> ipad{}, opad{};
    for (std::size_t i = 0; i < ipad.size(); ++i) {
        // HMAC fills the key up to the 64-byte block with zeros. A key byte 0x41 gives 0x77 in
        // ipad and 0x1d in opad; from index 16 on they hold 0x36 and 0x5c.
        const unsigned char k = i < cipherKey.size() ? cipherKey[i] : 0;
        ipad[i] = static_cast<unsigned char>(k ^ 0x36);
        opad[i] = static_cast<unsigned char>(k ^ 0x5c);
    }
    const std::array<unsigned char, 32> inner = PaddedDigest(ipad, kLabel + saltHex);
    const std::array<unsigned char, 32> mac =
        PaddedDigest(opad, std::string_view(reinterpret_cast<const char*>(inner.data()), inner.size()));
    OPENSSL_cleanse(ipad.data(), ipad.size());
    OPENSSL_cleanse(opad.data(), opad.size());
    return Hex(mac.data(), mac.size());
}

bool IsLowerHex(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string FieldCipherKeyCheck(const std::string& key) {
    std::array<unsigned char, kSaltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw platform::Exception("No random bytes for the field cipher key's check value");
    const std::string saltHex = Hex(salt.data(), salt.size());
    return saltHex + "." + MacOf(saltHex, key);
}

bool FieldCipherKeyFits(const std::string& check, const std::string& key) {
    const std::size_t dot = check.find('.');
    // The dot must be at index 32 and the whole 97 characters long: 32 of salt, the dot, 64 of
    // MAC. A missing dot gives npos and fails here too.
    if (dot != 2 * kSaltBytes || check.size() != dot + 1 + 64) return false;
    const std::string saltHex = check.substr(0, dot), mac = check.substr(dot + 1);
    if (!IsLowerHex(saltHex) || !IsLowerHex(mac)) return false;
    return platform::SameBytes(MacOf(saltHex, key), mac);
}

std::string FieldCipherKeyRefusal(const std::string& check, const std::string& project) {
    if (check.empty()) return {};
    // A malformed check value fits no key, so it leads to a refusal, unlike an empty one.
    return FieldCipherKeyRefusal([&check](const std::string& key) { return FieldCipherKeyFits(check, key); },
                                 project);
}

std::string FieldCipherKeyRefusal(const std::function<bool(const std::string& key)>& isTheKey,
                                  const std::string& project) {
    if (isTheKey(FieldCipherKey())) return {};
    const std::string lead = "The field cipher key is not the one the enciphered values of " + project +
                             " are enciphered with, and none of them is read or written with it: ";
    // Tested before the delivered key is tried: when that key is in use, isTheKey has already
    // turned it down above.
    if (FieldCipherKeyIsDelivered())
        return lead + "QO_FIELD_CIPHER_KEY is " + FieldCipherKeyUnsetWord() +
               " (the delivered key is in use); set it to the key of " + project;
    if (isTheKey(DeliveredFieldCipherKey()))
        return lead + project + " uses the delivered key; leave QO_FIELD_CIPHER_KEY unset for it";
    return lead + "set QO_FIELD_CIPHER_KEY to the key of " + project;
}
