#pragma once
// Message digests.
#include <string>

namespace platform {

// MD5 of the bytes of text (UTF-8 as held) as 32 lower-case hex digits.
std::string MD5Hex(const std::string& text);

}  // namespace platform
