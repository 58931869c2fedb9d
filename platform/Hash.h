#pragma once
// Message digests.
#include <string>

namespace platform {

// MD5 of the bytes of text (UTF-8 as held) as 32 lower-case hex digits.
std::string MD5Hex(const std::string& text);

// Whether a and b hold the same bytes, compared in a time that does not depend on where they differ
// (for passwords, digests and MACs).
bool SameBytes(const std::string& a, const std::string& b);

}  // namespace platform
