#pragma once
// The plain forms of the number readings, read without a call: a walk over a result reads millions.
#include <charconv>
#include <string_view>
#include <system_error>

namespace platform {

// The common plain forms of TryStrToFloat ("-12.5", "1.5E20", with "." for the decimal separator) as
// std::from_chars reads them, without a call; false for any other text (TryStrToFloat then decides).
inline bool TryPlainFloat(std::string_view s, char decimalSeparator, double& value) {
    if (decimalSeparator != '.' || s.empty()) return false;
    const char* begin = s.data();
    const char* end = begin + s.size();
    const char* first = begin + (*begin == '-');
    if (first == end || !((*first >= '0' && *first <= '9') || *first == '.')) return false;
    double v;
    const auto res = std::from_chars(begin, end, v);
    if (res.ec != std::errc() || res.ptr != end) return false;
    value = v;
    return true;
}
// Plain digits too few to overflow an int ("0" to "999999999"), as TryStrToInt reads them, without a
// call; false for any other text.
inline bool TryPlainInt(std::string_view s, int& value) {
    if (s.empty() || s.size() > 9) return false;
    unsigned v = 0;
    for (const char c : s) {
        const unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
        if (digit > 9) return false;
        v = v * 10 + digit;
    }
    value = static_cast<int>(v);
    return true;
}

}  // namespace platform
