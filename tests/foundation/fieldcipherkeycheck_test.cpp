// The check value of a field cipher key: it tells the key it was made of (and key texts that agree in
// their first 16 characters) from any other, a fresh salt each time; the refusal names the setting and
// says what to do, for a program with the setting unset, set otherwise, or set where the deployment was
// made on the delivered key.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <string>

#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/uAES.h"

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

TEST(FieldCipherKeyCheck, FitsItsKeyOnly) {
    const std::string check = FieldCipherKeyCheck(kKey);
    EXPECT_TRUE(FieldCipherKeyFits(check, kKey));
    EXPECT_TRUE(FieldCipherKeyFits(check, kKey.substr(0, 16) + "anything after"));
    EXPECT_FALSE(FieldCipherKeyFits(check, "1" + kKey.substr(1)));
    EXPECT_FALSE(FieldCipherKeyFits(check, DeliveredFieldCipherKey()));
    EXPECT_FALSE(FieldCipherKeyFits(check, ""));
    // Another salt, the same answers; the key is nowhere in it.
    const std::string again = FieldCipherKeyCheck(kKey);
    EXPECT_NE(again, check);
    EXPECT_TRUE(FieldCipherKeyFits(again, kKey));
    EXPECT_EQ(check.find(kKey.substr(0, 16)), std::string::npos);
    EXPECT_EQ(check.size(), 32u + 1 + 64);
}

// The MAC part is HMAC-SHA256 of the label and the salt under the 16 cipher bytes, as the crypto library's
// one-shot HMAC computes it.
TEST(FieldCipherKeyCheck, TheMacIsHmacSha256OfTheSaltUnderTheCipherBytes) {
    const std::string check = FieldCipherKeyCheck(kKey);
    const std::string message = "field cipher key check " + check.substr(0, 32);
    unsigned char mac[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), kKey.data(), 16, reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[mac[i] >> 4];
        hex += digits[mac[i] & 15];
    }
    EXPECT_EQ(check.substr(33), hex);
}

TEST(FieldCipherKeyCheck, ATextThatIsNoCheckValueFitsNoKey) {
    const std::string check = FieldCipherKeyCheck(kKey);
    std::string upper = check;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& text : {std::string(), std::string("x"), check.substr(1), check + "0",
                                    check.substr(0, 32) + ":" + check.substr(33), upper})
        EXPECT_FALSE(FieldCipherKeyFits(text, kKey)) << text;
}

TEST(FieldCipherKeyCheck, TheRefusalNamesTheSettingAndWhatToDo) {
    const std::string own = FieldCipherKeyCheck(kKey);
    const std::string delivered = FieldCipherKeyCheck(DeliveredFieldCipherKey());
    const std::string lead =
        "The field cipher key is not the one the enciphered values of shop are enciphered with, and none "
        "of them is read or written with it: ";
    unsetenv("QO_FIELD_CIPHER_KEY");
    EXPECT_EQ(
        FieldCipherKeyRefusal(own, "shop"),
        lead + "QO_FIELD_CIPHER_KEY is not set (the delivered key is in use); set it to the key of shop");
    EXPECT_EQ(FieldCipherKeyRefusal(delivered, "shop"), "");
    EXPECT_EQ(FieldCipherKeyRefusal("", "shop"), "");  // nothing recorded: nothing to compare
    setenv("QO_FIELD_CIPHER_KEY", "another key text", 1);
    EXPECT_EQ(FieldCipherKeyRefusal(own, "shop"), lead + "set QO_FIELD_CIPHER_KEY to the key of shop");
    EXPECT_EQ(FieldCipherKeyRefusal(delivered, "shop"),
              lead + "shop uses the delivered key; leave QO_FIELD_CIPHER_KEY unset for it");
    setenv("QO_FIELD_CIPHER_KEY", kKey.c_str(), 1);
    EXPECT_EQ(FieldCipherKeyRefusal(own, "shop"), "");
    // Set empty, it is told as such.
    setenv("QO_FIELD_CIPHER_KEY", "", 1);
    EXPECT_EQ(FieldCipherKeyRefusal(own, "shop"),
              lead + "QO_FIELD_CIPHER_KEY is empty (the delivered key is in use); set it to the key of shop");
    unsetenv("QO_FIELD_CIPHER_KEY");
}

// What a program says at its start of the setting's length: only its first 16 characters make the key.
TEST(FieldCipherKeyCheck, TheKeysLengthIsToldWhenItIsNotSixteen) {
    const struct {
        const char* setting;  // nullptr: not set
        std::string note;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"0123456789abcdef", ""},
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         "QO_FIELD_CIPHER_KEY holds 64 characters: its first 16 are the field cipher key, the rest is "
         "ignored"},
        {"short key",
         "QO_FIELD_CIPHER_KEY holds 9 characters: the field cipher key is these and 7 zero bytes, of less "
         "strength than 16 random characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(not set)");
        c.setting ? setenv("QO_FIELD_CIPHER_KEY", c.setting, 1) : unsetenv("QO_FIELD_CIPHER_KEY");
        EXPECT_EQ(FieldCipherKeyLengthNote(), c.note);
    }
    unsetenv("QO_FIELD_CIPHER_KEY");
}

}  // namespace
