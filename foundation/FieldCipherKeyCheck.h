#pragma once
// The check value of a deployment's field cipher key: what the deployment records of the key its
// enciphered values are enciphered with, so that a program run with another key (QO_FIELD_CIPHER_KEY set
// otherwise, or not set) is refused before it reads or writes any of them. The value is a random salt and
// the HMAC-SHA256 of it under the key's 16 cipher bytes, both as lower-case hex joined by ".": it tells
// whether a key is the one, and nothing else of the key (key texts that agree in their first 16
// characters are one cipher key, and have one check value).
#include <functional>
#include <string>

#include "platform/Exception.h"

// Where a deployment records it: this attribute of its application properties' document element (the
// "app" row of qoprops), beside the version the schema updater writes there.
inline constexpr const char* kFieldCipherKeyCheckAttribute = "fieldcipherkeycheck";

// A program's key is not the one its deployment's values are enciphered with.
class EFieldCipherKeyRefused : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// A new check value of `key` (a fresh salt each time).
std::string FieldCipherKeyCheck(const std::string& key);
// Whether `check` was made of `key` (or of a key text with the same first 16 characters); false for a text
// that is no check value.
bool FieldCipherKeyFits(const std::string& check, const std::string& key);

// Why the program's key (FieldCipherKey()) is refused for `project`, whose recorded check value is
// `check`, in words that name the setting; empty when it fits, or when nothing is recorded.
std::string FieldCipherKeyRefusal(const std::string& check, const std::string& project);
// The same words where `isTheKey` tells whether a key text is the one the values of `project` are
// enciphered with (asked of the program's key, and of the delivered key when that is not in use); empty when
// the program's key is.
std::string FieldCipherKeyRefusal(const std::function<bool(const std::string& key)>& isTheKey,
                                  const std::string& project);
