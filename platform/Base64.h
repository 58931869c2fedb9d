#pragma once
// Base64 with the standard alphabet, "=" padding and no line breaks.
#include <string>
#include <string_view>

namespace platform {

std::string EncodeBase64(const std::string& bytes);
// Line breaks and blanks in the input are skipped; any other character outside the alphabet, or a
// length that padding cannot explain, throws EConvertError.
std::string DecodeBase64(const std::string& text);
// The same into `bytes`, false where DecodeBase64 throws.
bool TryDecodeBase64(std::string_view text, std::string& bytes);

}  // namespace platform
