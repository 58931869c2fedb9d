#pragma once
// Small text helpers of the client dataset: the packet's number form and the text of memo bytes.
#include <string>

namespace platform::cdstext {

// A number with "." decimal separator, optional sign and exponent, or "NaN", "INF"/"Infinity" with an
// optional sign.
bool ParsePacketFloat(const std::string& s, double& v);

// Memo bytes are UTF-8, or the ANSI code page when not valid UTF-8.
std::string MemoBytesToText(const std::string& bytes);

}  // namespace platform::cdstext
