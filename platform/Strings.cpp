#include "platform/Strings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/Exception.h"
#include "platform/FormatSettings.h"

namespace platform {

namespace {

inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
inline char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
inline bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Byte offset of the code point numbered index (0-based), or s.size() when the text is shorter.
size_t OffsetOfCodePoint(std::string_view s, int64_t index) {
    size_t pos = 0;
    while (index > 0 && pos < s.size()) {
        ++pos;
        while (pos < s.size() && IsContinuation(s[pos])) ++pos;
        --index;
    }
    return pos;
}

size_t FindIgnoringCase(std::string_view s, std::string_view sub, size_t from) {
    if (sub.empty() || sub.size() > s.size()) return std::string_view::npos;
    const char first = LowerAscii(sub[0]);
    for (size_t i = from; i + sub.size() <= s.size(); ++i) {
        if (LowerAscii(s[i]) != first) continue;
        size_t k = 1;
        while (k < sub.size() && LowerAscii(s[i + k]) == LowerAscii(sub[k])) ++k;
        if (k == sub.size()) return i;
    }
    return std::string_view::npos;
}

}  // namespace

// --- 1-based positions ---------------------------------------------------------------------------

std::string Copy(std::string_view s, int index, int count) {
    if (count < 1) return {};
    int64_t start = index < 1 ? 1 : index;
    if (start > static_cast<int64_t>(s.size())) return {};
    return std::string(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

int Pos(std::string_view sub, std::string_view s) {
    return PosEx(sub, s, 1);
}

int PosEx(std::string_view sub, std::string_view s, int offset) {
    if (sub.empty() || offset < 1 || static_cast<size_t>(offset) > s.size()) return 0;
    size_t at = s.find(sub, static_cast<size_t>(offset - 1));
    return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

void Delete(std::string& s, int index, int count) {
    if (index < 1 || static_cast<size_t>(index) > s.size() || count < 1) return;
    s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

void Insert(std::string_view sub, std::string& s, int index) {
    size_t at = index < 1 ? 0 : std::min(static_cast<size_t>(index - 1), s.size());
    s.insert(at, sub);
}

int LastDelimiter(std::string_view delimiters, std::string_view s) {
    size_t at = s.find_last_of(delimiters);
    return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

std::string LeftStr(std::string_view s, int count) {
    return Copy(s, 1, count);
}

std::string RightStr(std::string_view s, int count) {
    if (count < 1) return {};
    size_t n = std::min(static_cast<size_t>(count), s.size());
    return std::string(s.substr(s.size() - n));
}

// --- Blanks and case -----------------------------------------------------------------------------

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpperAscii(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    char* p = r.data();
    size_t i = 0;
    // Eight bytes at a time: in each byte from 'A' to 'Z' the 0x20 bit is set; bytes from 0x80 on stay.
    for (; i + 8 <= r.size(); i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        const uint64_t low = x & 0x7f7f7f7f7f7f7f7full;
        // the top bit of a byte of `fromA` is set from 'A' (0x41) on, of `pastZ` from '[' (0x5b) on
        const uint64_t fromA = low + 0x3f3f3f3f3f3f3f3full, pastZ = low + 0x2525252525252525ull;
        x |= ((fromA ^ pastZ) & ~x & 0x8080808080808080ull) >> 2;
        std::memcpy(p + i, &x, 8);
    }
    for (; i < r.size(); ++i) p[i] = LowerAscii(p[i]);
    return r;
}

int CompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareStr(std::string_view a, std::string_view b) {
    return Sign(a.compare(b));
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}
bool SameStr(std::string_view a, std::string_view b) {
    return a == b;
}

bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) {
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

bool ContainsText(std::string_view s, std::string_view sub) {
    return sub.empty() || FindIgnoringCase(s, sub, 0) != std::string_view::npos;
}

bool StartsStr(std::string_view prefix, std::string_view s) {
    return s.starts_with(prefix);
}
bool EndsStr(std::string_view suffix, std::string_view s) {
    return s.ends_with(suffix);
}
bool ContainsStr(std::string_view s, std::string_view sub) {
    return s.find(sub) != std::string_view::npos;
}

// --- Replace and quote ---------------------------------------------------------------------------

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          TReplaceFlags flags) {
    if (from.empty()) return std::string(s);
    const bool all = (flags & rfReplaceAll) != 0;
    const bool ignoreCase = (flags & rfIgnoreCase) != 0;
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t at = ignoreCase ? FindIgnoringCase(s, from, pos) : s.find(from, pos);
        if (at == std::string_view::npos) break;
        out.append(s.data() + pos, at - pos);
        out.append(to);
        pos = at + from.size();
        if (!all) break;
    }
    out.append(s.substr(std::min(pos, s.size())));
    return out;
}

std::string QuotedStr(std::string_view s, char quote) {
    std::string r;
    r.reserve(s.size() + 2);
    AppendQuotedStr(r, s, quote);
    return r;
}

void AppendQuotedStr(std::string& out, std::string_view s, char quote) {
    out.push_back(quote);
    size_t from = 0;
    for (size_t at = s.find(quote); at != std::string_view::npos; at = s.find(quote, at + 1)) {
        out.append(s.substr(from, at + 1 - from));
        out.push_back(quote);
        from = at + 1;
    }
    out.append(s.substr(from));
    out.push_back(quote);
}

std::string ExtractQuotedStr(std::string_view s, size_t& pos, char quote) {
    std::string r;
    if (pos >= s.size() || s[pos] != quote) return r;
    ++pos;
    while (pos < s.size()) {
        char c = s[pos];
        if (c == quote) {
            if (pos + 1 < s.size() && s[pos + 1] == quote) {
                r.push_back(quote);
                pos += 2;
                continue;
            }
            ++pos;  // closing quote
            return r;
        }
        r.push_back(c);
        ++pos;
    }
    return r;  // unclosed: the rest of the text
}

std::string DequotedStr(std::string_view s, char quote) {
    if (s.empty() || s[0] != quote) return std::string(s);
    size_t pos = 0;
    std::string r = ExtractQuotedStr(s, pos, quote);
    // Text that is not one whole quoted item ("'a'b", "'abc") comes back as it was, unless it is
    // properly opened and closed.
    if ((r.empty() || pos >= s.size()) && s.back() != quote) return std::string(s);
    return r;
}

std::string StringOfChar(char c, int count) {
    return count < 1 ? std::string() : std::string(count, c);
}

std::string DupeString(std::string_view s, int count) {
    std::string r;
    if (count < 1) return r;
    r.reserve(s.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) r.append(s);
    return r;
}

// --- Characters ----------------------------------------------------------------------------------

int Utf8Length(std::string_view s) {
    int n = 0;
    for (char c : s)
        if (!IsContinuation(c)) ++n;
    return n;
}

std::string Utf8Copy(std::string_view s, int index, int count) {
    if (count < 1) return {};
    int64_t start = index < 1 ? 0 : static_cast<int64_t>(index) - 1;
    size_t b = OffsetOfCodePoint(s, start);
    size_t e = b + OffsetOfCodePoint(s.substr(b), count);
    return std::string(s.substr(b, e - b));
}

std::string Utf8LeftStr(std::string_view s, int count) {
    return Utf8Copy(s, 1, count);
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t NextCodePoint(std::string_view s, size_t& pos) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(s[at]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + static_cast<size_t>(extra) >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char b = byte(pos + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<size_t>(extra) + 1;
    return cp;
}

int Utf16Length(std::string_view s) {
    int n = 0;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (!IsContinuation(c)) ++n;
        if (b >= 0xF0) ++n;  // four-byte sequence: a surrogate pair
    }
    return n;
}

std::string Utf16Copy(std::string_view s, int index, int count) {
    std::string r;
    if (count < 1) return r;
    const int64_t first = index < 1 ? 0 : static_cast<int64_t>(index) - 1;  // 0-based unit
    const int64_t end = first + count;
    int64_t unit = 0;
    size_t pos = 0;
    while (pos < s.size() && unit < end) {
        size_t start = pos;
        char32_t cp = NextCodePoint(s, pos);
        int units = cp >= 0x10000 ? 2 : 1;
        if (unit >= first && unit + units <= end) {
            r.append(s.substr(start, pos - start));
        } else if (unit + units > first && units == 2) {
            AppendUtf8(r, 0xFFFD);  // the range cuts this pair in half
        }
        unit += units;
    }
    return r;
}

int CompareUtf16(std::string_view a, std::string_view b) {
    // Key in UTF-16 order: characters beyond U+FFFF sort by their lead surrogate (D800-DBFF), so
    // they come before U+E000-U+FFFF; among themselves code-point order equals code-unit order.
    auto key = [](char32_t codePoint) -> uint32_t {
        if (codePoint < 0xD800) return codePoint;
        if (codePoint >= 0x10000)
            return 0xD800 + ((codePoint - 0x10000) >> 10) * 0x10000 + ((codePoint - 0x10000) & 0x3FF);
        return 0xD800 + 0x400 * 0x10000 + codePoint;  // E000-FFFF above every surrogate pair
    };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        uint32_t x = key(NextCodePoint(a, i));
        uint32_t y = key(NextCodePoint(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string ToAsciiText(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        char32_t cp = NextCodePoint(s, pos);
        r.push_back(cp < 0x80 ? static_cast<char>(cp) : '?');
    }
    return r;
}

// --- Format --------------------------------------------------------------------------------------

namespace {

// Decimal digits of |value| rounded to 15 significant digits: digits (no leading zeros unless the
// value is zero) and exp, so that |value| = 0.digits * 10^exp.
struct DecimalText {
    std::string digits;
    int exp = 0;
};

DecimalText ToDecimal(double value, int significant) {
    DecimalText d;
    if (value == 0) {
        d.digits = "0";
        d.exp = 1;
        return d;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
    // buf: d.ddddde[+-]xx
    const char* p = buf;
    d.digits.push_back(*p++);
    if (*p == '.') ++p;
    while (*p && *p != 'e') d.digits.push_back(*p++);
    if (*p == 'e') d.exp = std::atoi(p + 1) + 1;
    return d;
}

// Rounds the decimal text half away from zero so that keep digits remain (keep may be <= 0).
void RoundDigits(DecimalText& d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return;
    if (keep < 0) {
        d.digits = "0";
        d.exp = 1;
        return;
    }
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exp += 1;
        } else {
            d.digits[static_cast<size_t>(i)]++;
        }
    }
    if (d.digits.empty()) {
        d.digits = "0";
        d.exp = 1;
    }
}

bool IsZeroDigits(const std::string& digits) {
    return digits.find_first_not_of('0') == std::string::npos;
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

std::string FixedText(double value, int decimals, char decimalSeparator, char thousandSeparator) {
    if (!std::isfinite(value)) return NonFinite(value);
    DecimalText d = ToDecimal(value, 15);
    RoundDigits(d, d.exp + decimals);
    bool negative = value < 0 && !IsZeroDigits(d.digits);
    std::string intPart, fracPart;
    for (int i = 0; i < d.exp; ++i)
        intPart.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0');
    if (intPart.empty()) intPart = "0";
    for (int i = 0; i < decimals; ++i) {
        int k = d.exp + i;
        fracPart.push_back(k >= 0 && k < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(k)]
                                                                           : '0');
    }
    if (thousandSeparator != 0 && intPart.size() > 3) {
        std::string grouped;
        size_t lead = intPart.size() % 3;
        for (size_t i = 0; i < intPart.size(); ++i) {
            if (i != 0 && (i - lead) % 3 == 0 && i >= lead) grouped.push_back(thousandSeparator);
            grouped.push_back(intPart[i]);
        }
        intPart = grouped;
    }
    std::string r = negative ? "-" : "";
    r += intPart;
    if (decimals > 0) {
        r.push_back(decimalSeparator);
        r += fracPart;
    }
    return r;
}

std::string ExponentText(int e, bool plusSign, int minDigits) {
    std::string r;
    if (e < 0)
        r.push_back('-');
    else if (plusSign)
        r.push_back('+');
    std::string digits = std::to_string(e < 0 ? -e : e);
    while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
    return r + digits;
}

// Scientific: precision significant digits, exponent with sign and at least three digits.
std::string ScientificText(double value, int precision, char decimalSeparator) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    DecimalText d = ToDecimal(value, std::min(precision, 17));
    RoundDigits(d, precision);
    while (static_cast<int>(d.digits.size()) < precision) d.digits.push_back('0');
    bool zero = IsZeroDigits(d.digits);
    std::string r = (value < 0 && !zero) ? "-" : "";
    r.push_back(d.digits[0]);
    if (precision > 1) {
        r.push_back(decimalSeparator);
        r.append(d.digits, 1, std::string::npos);
    }
    r.push_back('E');
    r += ExponentText(zero ? 0 : d.exp - 1, true, 3);
    return r;
}

// General: the shortest of fixed and scientific with precision significant digits, no trailing zeros;
// scientific when the integer digits exceed precision or the value is below 0.0001.
std::string GeneralText(double value, int precision, char decimalSeparator) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (precision < 1 || precision > 15) precision = 15;
    DecimalText d = ToDecimal(value, precision);
    RoundDigits(d, precision);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    if (IsZeroDigits(d.digits)) return "0";
    std::string r = value < 0 ? "-" : "";
    if (d.exp > precision || d.exp < -3) {
        r.push_back(d.digits[0]);
        if (d.digits.size() > 1) {
            r.push_back(decimalSeparator);
            r.append(d.digits, 1, std::string::npos);
        }
        r.push_back('E');
        r += ExponentText(d.exp - 1, false, 0);
        return r;
    }
    if (d.exp <= 0) {
        r += "0";
        r.push_back(decimalSeparator);
        r += std::string(static_cast<size_t>(-d.exp), '0');
        r += d.digits;
        return r;
    }
    for (int i = 0; i < d.exp; ++i)
        r.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0');
    if (static_cast<int>(d.digits.size()) > d.exp) {
        r.push_back(decimalSeparator);
        r.append(d.digits, static_cast<size_t>(d.exp), std::string::npos);
    }
    return r;
}

std::string PadTo(std::string s, int width, bool left) {
    int len = Utf8Length(s);
    if (width <= len) return s;
    std::string fill(static_cast<size_t>(width - len), ' ');
    return left ? s + fill : fill + s;
}

}  // namespace

std::string FormatFixed(double value, int decimals, char decimalSeparator) {
    return FixedText(value, decimals < 0 ? 0 : decimals, decimalSeparator, 0);
}

namespace {
std::string FormatWith(std::string_view fmt, const FormatArg* args, size_t argCount, char decimalSeparator,
                       char thousandSeparator);
}  // namespace

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
    return Format(fmt, args, DefaultFormatSettings());
}

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args,
                   const TFormatSettings& settings) {
    return FormatWith(fmt, args.begin(), args.size(), settings.DecimalSeparator, settings.ThousandSeparator);
}

std::string Format(std::string_view fmt, const std::vector<FormatArg>& args) {
    return Format(fmt, args, DefaultFormatSettings());
}

std::string Format(std::string_view fmt, const std::vector<FormatArg>& args,
                   const TFormatSettings& settings) {
    return FormatWith(fmt, args.data(), args.size(), settings.DecimalSeparator, settings.ThousandSeparator);
}

namespace {

std::string FormatWith(std::string_view fmt, const FormatArg* args, size_t argCount, char decimalSeparator,
                       char thousandSeparator) {
    auto invalid = [&]() {
        return EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
    };
    auto missing = [&]() { return EConvertError("No argument for format '" + std::string(fmt) + "'"); };

    std::string out;
    out.reserve(fmt.size() + 16);
    size_t argIndex = 0;
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (i >= fmt.size()) throw invalid();
        if (fmt[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // Reads a number or "*" (taken from the arguments); -1 when neither is there.
        auto readNumber = [&]() -> int64_t {
            if (i < fmt.size() && fmt[i] == '*') {
                ++i;
                if (argIndex >= argCount) throw missing();
                const FormatArg& a = args[argIndex++];
                if (a.kind() != FormatArg::Kind::Int) throw invalid();
                return a.asInt();
            }
            if (i >= fmt.size() || fmt[i] < '0' || fmt[i] > '9') return -1;
            int64_t n = 0;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                n = n * 10 + (fmt[i] - '0');
                if (n > MaxInt) throw invalid();
                ++i;
            }
            return n;
        };
        int64_t first = readNumber();
        if (i < fmt.size() && fmt[i] == ':') {
            if (first < 0) first = 0;
            argIndex = static_cast<size_t>(first);
            ++i;
            first = -1;
        }
        bool leftAlign = false;
        if (first < 0 && i < fmt.size() && fmt[i] == '-') {
            leftAlign = true;
            ++i;
            first = readNumber();
        }
        int64_t width = first;
        int64_t precision = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            precision = readNumber();
            if (precision < 0) precision = 0;
        }
        if (i >= fmt.size()) throw invalid();
        char type = UpperAscii(fmt[i++]);
        if (argIndex >= argCount) throw missing();
        const FormatArg& arg = args[argIndex++];

        std::string item;
        switch (type) {
            case 'D':
            case 'U': {
                if (arg.kind() != FormatArg::Kind::Int) throw invalid();
                int64_t v = arg.asInt();
                bool negative = false;
                std::string digits;
                if (type == 'U') {
                    uint64_t u = arg.is32() ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
                    digits = std::to_string(u);
                } else {
                    negative = v < 0;
                    uint64_t mag = negative ? (~static_cast<uint64_t>(v) + 1) : static_cast<uint64_t>(v);
                    digits = std::to_string(mag);
                }
                if (precision > static_cast<int64_t>(digits.size()))
                    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
                item = negative ? "-" + digits : digits;
                break;
            }
            case 'X': {
                if (arg.kind() != FormatArg::Kind::Int) throw invalid();
                uint64_t u =
                    arg.is32() ? static_cast<uint32_t>(arg.asInt()) : static_cast<uint64_t>(arg.asInt());
                char buf[32];
                std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(u));
                item = buf;
                if (precision > static_cast<int64_t>(item.size()))
                    item.insert(0, static_cast<size_t>(precision) - item.size(), '0');
                break;
            }
            case 'S': {
                if (arg.kind() != FormatArg::Kind::Text) throw invalid();
                item = precision >= 0 ? Utf8Copy(arg.asText(), 1, static_cast<int>(precision)) : arg.asText();
                break;
            }
            case 'F':
            case 'N':
            case 'E':
            case 'G': {
                if (arg.kind() == FormatArg::Kind::Text) throw invalid();
                double v =
                    arg.kind() == FormatArg::Kind::Float ? arg.asFloat() : static_cast<double>(arg.asInt());
                if (type == 'F' || type == 'N') {
                    int decimals = precision < 0 ? 2 : static_cast<int>(std::min<int64_t>(precision, 18));
                    item = FixedText(v, decimals, decimalSeparator, type == 'N' ? thousandSeparator : 0);
                } else if (type == 'E') {
                    item =
                        ScientificText(v, precision < 0 ? 15 : static_cast<int>(precision), decimalSeparator);
                } else {
                    item = GeneralText(v, precision < 0 ? 15 : static_cast<int>(precision), decimalSeparator);
                }
                break;
            }
            default:
                throw invalid();
        }
        out += width > 0 ? PadTo(std::move(item), static_cast<int>(width), leftAlign) : item;
    }
    return out;
}

}  // namespace

std::string AdjustLineBreaks(std::string_view s) {
    std::string r;
    r.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            r += "\r\n";
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            r.push_back(c);
        }
    }
    return r;
}

// --- Splitting, words, identifiers ----------------------------------------------------------------

std::vector<std::string> SplitString(std::string_view s, std::string_view delimiter) {
    std::vector<std::string> parts;
    if (delimiter.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    size_t pos = 0;
    while (true) {
        size_t at = s.find(delimiter, pos);
        if (at == std::string_view::npos) {
            parts.emplace_back(s.substr(pos));
            break;
        }
        parts.emplace_back(s.substr(pos, at - pos));
        pos = at + delimiter.size();
    }
    return parts;
}

std::string JoinStrings(const std::vector<std::string>& items, std::string_view separator) {
    std::string r;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) r.append(separator);
        r += items[i];
    }
    return r;
}

bool IsValidIdent(std::string_view s, bool allowDots) {
    auto alpha = [](char letter) {
        return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z') || letter == '_';
    };
    auto alnum = [&](char letter) { return alpha(letter) || (letter >= '0' && letter <= '9'); };
    if (s.empty() || !alpha(s[0])) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (allowDots && c == '.') {
            if (i + 1 >= s.size() || !alpha(s[i + 1])) return false;
            continue;
        }
        if (!alnum(c)) return false;
    }
    return true;
}

std::string WrapText(std::string_view line, std::string_view breakStr, std::string_view breakChars,
                     int maxCol) {
    // Offsets are 0-based bytes; col counts the characters of the current output line so far.
    auto isBreakChar = [&](char letter) { return breakChars.find(letter) != std::string_view::npos; };
    auto isQuote = [](char letter) { return letter == '\'' || letter == '"'; };
    auto breakAt = [&](size_t at) {
        return !breakStr.empty() && line.size() - at >= breakStr.size() &&
               SameText(breakStr, line.substr(at, breakStr.size()));
    };
    const size_t len = line.size();
    std::string result;
    size_t pos = 0, linePos = 0;
    size_t breakPos = std::string_view::npos;  // last break character of the current line
    int col = 0;
    char quote = 0;
    while (pos < len) {
        char cur = line[pos];
        if (quote == 0 && breakAt(pos)) {
            // A break already in the text ends the line where it stands.
            pos += breakStr.size();
            result.append(line.substr(linePos, pos - linePos));
            linePos = pos;
            breakPos = std::string_view::npos;
            col = 0;
            continue;
        }
        if (isQuote(cur)) {
            if (cur == quote)
                quote = 0;
            else if (quote == 0)
                quote = cur;
        } else if (quote == 0 && isBreakChar(cur)) {
            breakPos = pos;
        }
        ++pos;
        while (pos < len && IsContinuation(line[pos])) ++pos;  // one column per character
        ++col;
        if (quote == 0 && col >= maxCol && breakPos != std::string_view::npos && breakPos > linePos) {
            size_t next = breakPos + 1;
            result.append(line.substr(linePos, next - linePos));
            if (breakAt(next)) {
                // The text breaks here anyway: keep its break, add none.
                result.append(breakStr);
                next += breakStr.size();
            } else if (next < len) {
                result.append(breakStr);
            }
            linePos = pos = next;
            breakPos = std::string_view::npos;
            col = 0;
            quote = 0;
        }
    }
    result.append(line.substr(linePos));
    return result;
}

std::string WrapText(std::string_view line, int maxCol) {
    return WrapText(line, "\r\n", " -\t", maxCol);
}

// --- Random numbers and GUIDs --------------------------------------------------------------------

namespace {

struct SharedGenerator {
    std::mutex mutex;
    std::mt19937 engine{static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
};

SharedGenerator& Generator() {
    static SharedGenerator g;
    return g;
}

}  // namespace

int Random(int range) {
    if (range < 1) return 0;
    auto& g = Generator();
    std::lock_guard<std::mutex> lock(g.mutex);
    return std::uniform_int_distribution<int>(0, range - 1)(g.engine);
}

void SetRandSeed(uint32_t seed) {
    auto& g = Generator();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.engine.seed(seed);
}

void Randomize() {
    SetRandSeed(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

std::string NewGuidText() {
    std::random_device device;
    unsigned char bytes[16];
    for (size_t i = 0; i < sizeof bytes; i += 4) {
        uint32_t v = device();
        std::memcpy(bytes + i, &v, 4);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    static const char hex[] = "0123456789ABCDEF";
    std::string r = "{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) r.push_back('-');
        r.push_back(hex[bytes[i] >> 4]);
        r.push_back(hex[bytes[i] & 0x0F]);
    }
    r.push_back('}');
    return r;
}

}  // namespace platform
