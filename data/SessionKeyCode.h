#pragma once
// The keyed parts of session, single-sign-on and user authentication keys. A key is decimal digits: a
// 4-digit length N, 4 digits per protected byte, and the time id (its digit part followed by the digit
// part's length in 4 digits). The digit part is the local time of issue "yyyymmddhhnnss" followed by 16
// digits of HMAC-SHA256 under the deployment secret over the key kind, that time and the protected text;
// each protected byte is written as (byte + keystream value) mod 10000, the keystream coming from
// HMAC-SHA256 under the same secret over the digit part in counter mode. Without the secret no key can be
// made or read.
#include <cstddef>
#include <string>
#include <vector>

namespace sessionkeys {

constexpr std::size_t kTimeDigits = 14;
constexpr std::size_t kMacDigits = 16;

// The 16 MAC digits of a key of `kind` issued at `time14` for `text`.
std::string MacDigits(const std::string& secret, const std::string& kind, const std::string& time14,
                      const std::string& text);
// The first `n` keystream values (0..9999) of a digit part.
std::vector<int> KeyStream(const std::string& secret, const std::string& digitPart, std::size_t n);

}  // namespace sessionkeys
