#include "platform/CdsText.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/CodePage.h"
#include "platform/Strings.h"

namespace platform::cdstext {

namespace {

// A plain decimal of at most 15 digits (optional sign, digits, optionally a point and digits): its digits
// as an integer and the power of ten below them are exact doubles, so their quotient is the correctly
// rounded value, as the general reading gives it.
bool ParseShortDecimal(const std::string& s, double& v) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    if (i < s.size() && s[i] == '+') ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (negative) ++i;
    uint64_t m = 0;
    int digits = 0, decimals = 0;
    for (; i < s.size() && static_cast<unsigned char>(s[i] - '0') <= 9; ++i, ++digits)
        m = m * 10 + (s[i] - '0');
    if (digits == 0) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && static_cast<unsigned char>(s[i] - '0') <= 9; ++i, ++digits, ++decimals)
            m = m * 10 + (s[i] - '0');
        if (decimals == 0) return false;
    }
    if (i != s.size() || digits > 15) return false;
    const double a = static_cast<double>(m) / kPow10[decimals];
    v = negative ? -a : a;
    return true;
}

}  // namespace

bool ParsePacketFloat(const std::string& s, double& v) {
    if (s.empty()) return false;
    if (ParseShortDecimal(s, v)) return true;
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
