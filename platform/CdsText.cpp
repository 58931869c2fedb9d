#include "platform/CdsText.h"

#include <charconv>
#include <limits>

#include "platform/CodePage.h"
#include "platform/Strings.h"

namespace platform::cdstext {

bool ParsePacketFloat(const std::string& s, double& v) {
    if (s.empty()) return false;
    // The special values as servers write them (none starts with a digit).
    if (s[0] < '0' || s[0] > '9') {
        if (SameText(s, "NaN")) {
            v = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (SameText(s, "INF") || SameText(s, "Infinity") || SameText(s, "+INF") ||
            SameText(s, "+Infinity")) {
            v = std::numeric_limits<double>::infinity();
            return true;
        }
        if (SameText(s, "-INF") || SameText(s, "-Infinity")) {
            v = -std::numeric_limits<double>::infinity();
            return true;
        }
    }
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

std::string MemoBytesToText(const std::string& bytes) {
    return IsValidUtf8(bytes) ? bytes : AnsiToUtf8(bytes);
}

}  // namespace platform::cdstext
