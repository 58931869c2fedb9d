#pragma once
// The field cipher: a text wrapped in a 32-bit little-endian length prefix, enciphered with AES-128 in
// electronic-codebook order (last block zero-padded) and written as upper-case hexadecimal digits.
#include <string>
#include <string_view>

#include "foundation/uElAES.h"

// Layer on 8-bit texts: the key is the first 16 characters of key, zero-padded when shorter.
std::string EncryptAESString(std::string_view plain, std::string_view key);
// Deciphered blocks behind the prefix, zero padding included. Raises EConvertError for a pair that is not
// hexadecimal, "Stream read error" when the prefix is incomplete, EAESError when the rest is not whole
// blocks.
std::string DecryptAESString(std::string_view hex, std::string_view key);
// The AES key a key text gives: its first 16 characters, zero-padded when shorter.
TAESKey128 FieldCipherAESKey(std::string_view key);

// The key text of the field cipher: the setting QO_FIELD_CIPHER_KEY, or the delivered key text when it is not
// set. Never log or print it.
std::string FieldCipherKey();
// True when QO_FIELD_CIPHER_KEY is not set, or set empty: the field cipher uses the key text every delivered
// copy holds.
bool FieldCipherKeyIsDelivered();
// Why the delivered key is in use, for messages: "not set" or "empty" (the setting's state).
std::string FieldCipherKeyUnsetWord();
// That key text.
std::string DeliveredFieldCipherKey();
// The characters of a key text that make the cipher key, for a program to say once at its start: empty for
// the delivered key and for a setting of exactly 16 characters, else what part of the setting is the key (of
// a longer one its first 16 characters, the rest ignored; a shorter one zero-padded, of less strength). It
// never holds the key.
std::string FieldCipherKeyLengthNote();

// Session operations on UTF-8 texts. A text travels through the cipher in the ANSI code page where that
// page holds each of its characters (the form every reader of stored values reads); a text with a
// character the page lacks travels as UTF-8 behind a zero byte, which tells a reader the two apart (a text
// that would begin or end with a zero byte travels so too, and keeps it). The deciphered text
// is as long as the cipher text's prefix says, blanks included; a cipher text whose prefix does not give
// its length exactly (its padding is not zero bytes) is read as such texts always were, trimmed of the
// characters at or below the blank.
std::string EncryptStr(const std::string& Value);
std::string EncryptStr(const std::string& Value, const std::string& key);
// Raises the deciphering errors of DecryptAESString; the result is trimmed of characters at or below the
// blank.
std::string DecryptStr(const std::string& Value);
std::string DecryptStr(const std::string& Value, const std::string& key);
// Enciphers a non-empty Value whose data type letter is exactly "c" or "t"; anything else comes back
// unchanged.
std::string EncryptFldValue(const std::string& Value, const std::string& dt);
std::string EncryptFldValue(const std::string& Value, const std::string& dt, const std::string& key);
// Deciphers as EncryptFldValue enciphers, blanks kept; a value that does not decipher with the key text,
// nor with the 14-character key it may carry in front, comes back unchanged. Never raises.
std::string DecryptFldValue(const std::string& Value, const std::string& dt);
std::string DecryptFldValue(const std::string& Value, const std::string& dt, const std::string& key);

// How a stored value reads under a key text: as no cipher text at all (a setting stored in plain text,
// taken as it stands), as the text it was enciphered from, or as a cipher text that does not read under
// this key (its padding is not zero bytes, or its text holds control characters other than tab and line
// ends: what a text enciphered under another key gives).
enum class TFieldValueReading { Plain, Readable, Unreadable };
TFieldValueReading ReadingOfFldValue(const std::string& Value, const std::string& key);
// The same under the key text alone, for telling which key values were enciphered with: a value that reads
// under the key it carries in front of its hex form tells nothing of it, and reads as Plain.
TFieldValueReading ReadingUnderKey(const std::string& Value, const std::string& key);
