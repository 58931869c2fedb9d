#pragma once
// The one comparison of a sent password value with a stored password.
#include <string>

class TGeneralFunctions;

// True when `sent` proves the password stored (trimmed) as `stored`. A stored value of at most 32
// characters is the password's MD5 digest: `sent` is that digest, or md5(seed + digest) when a seed is
// given. A longer value is enciphered with the field cipher of `gf`: only md5(DecryptStr(stored)) (or
// md5(seed + that)) verifies, never the cipher text itself. An empty `sent` or stored value never
// verifies. Compared in constant time.
bool VerifyPassword(const TGeneralFunctions& gf, const std::string& stored, const std::string& sent,
                    const std::string& seed);
