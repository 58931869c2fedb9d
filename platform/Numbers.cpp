/*
 * Turns integers, floating-point values, currency amounts and Booleans into text and back, and
 * rounds doubles to 64-bit integers. Formatting mostly goes through Decimal: ToDecimal makes
 * digits and an exponent from a double, RoundDigits shortens them, and the form builders or a
 * FormatFloat mask lay them out. Doubles that can be written without an exponent take a shorter
 * road first, where fifteen digits are held in one 64-bit integer, and come back to Decimal when
 * that road refuses. Reading uses ParseInteger for integers and ScanNumber for floats and
 * currency. The Try functions report failure by their result; the StrTo functions built on them
 * throw EConvertError or, in the Def forms, return the given default.
 */
#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/DecimalText.h"
#include "platform/Exception.h"
#include "platform/PlainNumbers.h"

namespace platform {

namespace {

// A decimal number as sign, significant digits d1 d2 ... (no trailing zeros; empty for zero) and an
// exponent such that the value is 0.d1d2... x 10^Exponent.
struct Decimal {
    bool Negative = false;
    std::string Digits;
    // Position of the decimal point relative to the digits: 1234.5 is "12345" with 4, and 0.005 is
    // "5" with -2.
    int Exponent = 0;

    bool IsZero() const { return Digits.empty(); }
};

// Restores the form the other helpers count on: no trailing zeros, and zero as empty digits with
// exponent 0. Code that sets or cuts Digits calls this afterwards, because IsZero looks at nothing
// but the emptiness of Digits.
void StripTrailingZeros(Decimal& d) {
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    if (d.Digits.empty()) d.Exponent = 0;
}

// Parses the "d.ddde[+-]xx" text of printf or to_chars.
Decimal FromScientificText(const char* text, bool negative) {
    Decimal d;
    d.Negative = negative;
    const char* p = text;
    // The point is skipped simply because it is not a digit, so "1.25e+02" collects "125".
    while (*p && *p != 'e' && *p != 'E') {
        if (*p >= '0' && *p <= '9') d.Digits += *p;
        ++p;
    }
    int exp = 0;
    if (*p) exp = std::atoi(p + 1);
    // The text has one digit before the point while Decimal has none, hence the extra one:
    // "1.25e+02" becomes 0.125 x 10^3.
    d.Exponent = exp + 1;
    // Leading zero only for the value zero.
    if (!d.Digits.empty() && d.Digits[0] == '0') d.Digits.clear();
    StripTrailingZeros(d);
    return d;
}

// Keeps `keep` significant digits. Halves go away from zero, or to the even neighbour when tiesToEven.
void RoundDigits(Decimal& d, int keep, bool tiesToEven = false) {
    // With no more digits than asked for there is nothing to cut, and Digits[keep] below would lie
    // past the end.
    if (d.IsZero() || keep >= static_cast<int>(d.Digits.size())) return;
    // A negative count means that the first digit lies more than one place below the last kept
    // place, so the value rounds to zero. Two decimals of 0.0004 (exponent -3) give keep = -1.
    if (keep < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    const char next = d.Digits[keep];
    bool up = next >= '5';
    // A tie needs a 5 with nothing but zeros after it. The digit before decides: four decimals of
    // 1.23445 give 1.2344, of 1.23455 give 1.2346. With keep 0 the digit before counts as an even
    // zero, so a tie goes down.
    if (tiesToEven && next == '5' && d.Digits.find_first_not_of('0', keep + 1) == std::string::npos) {
        up = keep > 0 && (d.Digits[keep - 1] - '0') % 2 == 1;
    }
    d.Digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.Digits[i] == '9') d.Digits[i--] = '0';
        if (i >= 0) {
            ++d.Digits[i];
        } else {
            // The carry ran past the first digit: 9.99 kept to two digits turns into "00", then
            // "100" with the exponent one higher, which is 10. The same path serves keep 0, where
            // 0.6 becomes 1.
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    StripTrailingZeros(d);
}

// The value with `precision` significant digits. Up to 15 digits the exact binary value is rounded;
// beyond that the shortest text that reads back as the same double is used, so no binary noise shows.
Decimal ToDecimal(double value, int precision) {
    const bool negative = std::signbit(value) && value != 0;
    const double a = std::fabs(value);
    // Minus zero loses its sign here, so it is later written as plain "0".
    if (a == 0) return Decimal{};
    precision = std::clamp(precision, 1, 18);
    char buf[64];
    if (precision <= 15) {
        // The precision given to to_chars counts the decimals after the first digit, hence one
        // less. One byte of the buffer is held back because to_chars writes no terminator and
        // FromScientificText stops at one.
        auto res = std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific, precision - 1);
        *res.ptr = '\0';
        return FromScientificText(buf, negative);
    }
    // Without a precision to_chars gives the shortest text that reads back as the same double: 0.1
    // yields "1" even for 18 digits. The rounding below then matters just where that text has more
    // digits than asked for.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific);
    *res.ptr = '\0';
    Decimal d = FromScientificText(buf, negative);
    RoundDigits(d, precision);
    return d;
}

// Digit string of the integer part (empty when below one).
std::string IntegerDigits(const Decimal& d) {
    // The exponent is the number of integer digits, so "123" with exponent 5 gives "12300"; the
    // zeros stripped from Digits are put back here.
    if (d.Exponent <= 0) return "";
    std::string s = d.Digits.substr(0, std::min<size_t>(d.Digits.size(), d.Exponent));
    s.append(d.Exponent - s.size(), '0');
    return s;
}

// Digit string of the fraction part (without trailing zeros).
std::string FractionDigits(const Decimal& d) {
    if (d.IsZero()) return "";
    if (d.Exponent >= static_cast<int>(d.Digits.size())) return "";
    if (d.Exponent >= 0) return d.Digits.substr(d.Exponent);
    // A negative exponent stands for zeros between the point and the first digit: "5" with -2
    // gives "005", the decimals of 0.005.
    return std::string(-d.Exponent, '0') + d.Digits;
}

// A separator follows a digit when the number of digits still to come is a multiple of three, so
// 1234567 gets its first one after the 1.
void AppendGrouped(std::string& out, const std::string& digits, char separator) {
    for (size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        const size_t rest = digits.size() - 1 - i;
        if (rest > 0 && rest % 3 == 0) out += separator;
    }
}

// Expects NaN or an infinity; a finite value would come out as an infinity, so callers test
// std::isfinite first.
std::string SpecialText(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Writes d.ddd, "E" and the exponent. mantissaDigits and expDigits are minimum widths filled with
// zeros; neither cuts anything, so the caller has to round first.
std::string ExponentForm(const Decimal& d, int mantissaDigits, bool alwaysSign, int expDigits,
                         const TFormatSettings& fs) {
    std::string out;
    if (d.Negative) out += '-';
    std::string digits = d.Digits.empty() ? std::string("0") : d.Digits;
    if (static_cast<int>(digits.size()) < mantissaDigits) digits.append(mantissaDigits - digits.size(), '0');
    out += digits[0];
    if (digits.size() > 1) {
        out += fs.DecimalSeparator;
        out.append(digits, 1);
    }
    out += 'E';
    // One digit stands before the point here and none in Decimal, so 1234.5 (exponent 4) is
    // written with E3.
    const int exp = d.IsZero() ? 0 : d.Exponent - 1;
    if (exp < 0)
        out += '-';
    else if (alwaysSign)
        out += '+';
    std::string e = std::to_string(std::abs(exp));
    if (static_cast<int>(e.size()) < expDigits) e.insert(0, expDigits - e.size(), '0');
    out += e;
    return out;
}

std::string GeneralForm(const Decimal& d, int precision, int expDigits, const TFormatSettings& fs) {
    if (d.IsZero()) return "0";
    // Plain notation holds as long as the integer part fits the precision and at most three zeros
    // follow the point: 0.0001 has exponent -3 and stays plain, 0.00001 has -4 and becomes 1E-5.
    // FloatToStr's shortcut uses the same limits for 15 digits, so the two must change together.
    if (d.Exponent > precision || d.Exponent < -3) return ExponentForm(d, 0, false, expDigits, fs);
    std::string out;
    if (d.Negative) out += '-';
    const std::string i = IntegerDigits(d);
    out += i.empty() ? "0" : i;
    const std::string f = FractionDigits(d);
    if (!f.empty()) {
        out += fs.DecimalSeparator;
        out += f;
    }
    return out;
}

// ---- reading ----

// The parts of a number text, as views into it.
struct ScannedNumber {
    bool Negative = false;
    // The views point into the scanned string, which has to outlive this struct.
    std::string_view IntDigits;
    std::string_view FracDigits;
    long Exponent = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Blanks, sign, digits, decimal separator, digits, exponent, blanks: the whole text.
bool ScanNumber(const std::string& s, char decimalSeparator, ScannedNumber& out) {
    // Fills in just the parts it finds, so the caller passes a freshly constructed ScannedNumber;
    // after a false result its contents are partial.
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && s[i] == ' ') ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) out.Negative = s[i++] == '-';
    const size_t intStart = i;
    while (i < n && IsDigit(s[i])) ++i;
    out.IntDigits = std::string_view(s).substr(intStart, i - intStart);
    if (i < n && s[i] == decimalSeparator) {
        const size_t fracStart = ++i;
        while (i < n && IsDigit(s[i])) ++i;
        out.FracDigits = std::string_view(s).substr(fracStart, i - fracStart);
    }
    // One side of the separator may be empty, so "5." and ".5" are numbers, but a separator or
    // sign alone is not.
    if (out.IntDigits.empty() && out.FracDigits.empty()) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        if (i >= n || !IsDigit(s[i])) return false;
        long e = 0;
        while (i < n && IsDigit(s[i])) {
            // Further exponent digits are read but no longer added once the value reaches 100000.
            // It therefore stays below a million and cannot overflow, while still being far beyond
            // the range of a double.
            if (e < 100000) e = e * 10 + (s[i] - '0');
            ++i;
        }
        out.Exponent = expNegative ? -e : e;
    }
    while (i < n && s[i] == ' ') ++i;
    return i == n;
}

// Accepts leading blanks, a sign and then decimal or hexadecimal digits up to the end of the text;
// unlike ScanNumber it refuses trailing blanks. The value is assigned on success only.
template <typename T>
bool ParseInteger(const std::string& s, T& value) {
    using U = std::make_unsigned_t<T>;
    const size_t n = s.size();
    // Plain digits too few to overflow (row numbers, list positions): no blank, sign or prefix to read.
    if (n > 0 && n <= static_cast<size_t>(std::numeric_limits<T>::digits10)) {
        U plain = 0;
        size_t k = 0;
        while (k < n && IsDigit(s[k])) plain = static_cast<U>(plain * 10 + static_cast<U>(s[k++] - '0'));
        // A character that is no digit ends the loop early. The text is then read again from its
        // start by the general code below, which is how "-5" or "$1F" gets through.
        if (k == n) {
            value = static_cast<T>(plain);
            return true;
        }
    }
    size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = false;
    if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // An empty text, a lone sign and a prefix without digits end here.
    if (i >= n) return false;
    if (hex) {
        U acc = 0;
        for (; i < n; ++i) {
            const char c = s[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            // A set bit in the top four would be lost by the shift. For 32 bits this allows eight
            // significant digits: "$FFFFFFFF" reads as -1, "$100000000" is refused, and leading
            // zeros do no harm.
            if (acc > (std::numeric_limits<U>::max() >> 4)) return false;
            acc = static_cast<U>((acc << 4) | static_cast<U>(digit));
        }
        // Hex texts use the full unsigned width and wrap to the signed value.
        T v = static_cast<T>(acc);
        value = negative ? static_cast<T>(U(0) - static_cast<U>(v)) : v;
        return true;
    }
    // The negative side reaches one further than the positive: 2147483648 is allowed after a minus
    // sign in 32 bits, 2147483647 without one.
    const U limit = negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
    U acc = 0;
    for (; i < n; ++i) {
        if (!IsDigit(s[i])) return false;
        const U digit = static_cast<U>(s[i] - '0');
        // Tests acc * 10 + digit <= limit without computing a product that could overflow. In 32
        // bits, with acc = 214748364, a final 7 passes for a positive number and an 8 is refused.
        if (acc > (limit - digit) / 10) return false;
        acc = acc * 10 + digit;
    }
    // Negation is done in the unsigned type because the magnitude of the smallest value does not
    // fit the signed one.
    value = negative ? static_cast<T>(U(0) - acc) : static_cast<T>(acc);
    return true;
}

[[noreturn]] void ThrowInvalidInteger(const std::string& s) {
    throw EConvertError("'" + s + "' is not a valid integer value");
}

[[noreturn]] void ThrowInvalidFloat(const std::string& s) {
    throw EConvertError("'" + s + "' is not a valid floating point value");
}

// Works on the unsigned counterpart so that the shift brings in zeros and the loop ends for
// negative values: -1 as a 32-bit value gives FFFFFFFF. The do loop writes one digit even for
// zero. digits is a minimum width, so a longer result is not cut.
template <typename T>
std::string ToHex(T value, int digits) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    std::string s;
    do {
        s.insert(s.begin(), "0123456789ABCDEF"[u & 0xF]);
        u >>= 4;
    } while (u != 0);
    if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
    return s;
}

// ---- FormatFloat ----

struct MaskSection {
    // Placeholders before the point, "0" and "#" alike. In "#,##0.00" there are 4, with
    // FirstIntZero 3.
    int IntPlaceholders = 0;
    int FirstIntZero = -1;  // index among the integer placeholders of the first "0"
    int FracPlaceholders = 0;
    // Number of decimals up to and including the last "0": 1 in "0.0#", where the second decimal
    // appears just when it is not zero.
    int LastFracZero = 0;  // decimals always written
    bool Thousands = false;
    bool Scientific = false;
    bool HasPoint = false;
};

// Splits a mask at the semicolons outside quotes, into three sections at most; a further semicolon
// ends the reading. The quotes stay in the text, since AnalyseSection and ApplySection have to
// recognise quoted parts again.
std::vector<std::string> SplitSections(const std::string& mask) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : mask) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            if (sections.size() == 3) break;
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// Counts the placeholders before anything is written, because both the rounding in FormatFloat and
// the alignment of digits in ApplySection need the totals. Its treatment of quotes must match
// ApplySection's, or the counts would not fit the placeholders met there.
MaskSection AnalyseSection(const std::string& sec) {
    MaskSection m;
    for (size_t i = 0; i < sec.size(); ++i) {
        const char c = sec[i];
        if (c == '\'' || c == '"') {
            const size_t close = sec.find(c, i + 1);
            // An unclosed quote runs to the end of the section.
            i = close == std::string::npos ? sec.size() : close;
        } else if (c == '0' || c == '#') {
            if (!m.HasPoint) {
                if (c == '0' && m.FirstIntZero < 0) m.FirstIntZero = m.IntPlaceholders;
                ++m.IntPlaceholders;
            } else {
                ++m.FracPlaceholders;
                if (c == '0') m.LastFracZero = m.FracPlaceholders;
            }
        } else if (c == '.') {
            m.HasPoint = true;
        } else if (c == ',') {
            m.Thousands = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
            m.Scientific = true;
            // The zeros after the exponent sign give the exponent's width and must not be counted
            // as placeholders.
            break;
        }
    }
    return m;
}

// Walks through the section and replaces placeholders by digits, copying other characters as they
// are. d must already be rounded to the section's placeholders, since decimals without a
// placeholder are dropped here. The sign of d is not written; FormatFloat adds it.
std::string ApplySection(const std::string& sec, const MaskSection& m, const Decimal& d,
                         const TFormatSettings& fs) {
    std::string intText;
    std::string fracText;
    int exponent = 0;
    if (m.Scientific) {
        // The integer placeholders take the leading digits, whatever the size of the number, and
        // the exponent makes up for it: 1234.5 under "0.00E+00" arrives as "123" with exponent 4
        // and gives 1, 23 and 4 - 1 = 3, thus "1.23E+03".
        intText = d.Digits.substr(0, std::min<size_t>(d.Digits.size(), m.IntPlaceholders));
        intText.append(m.IntPlaceholders - intText.size(), '0');
        if (d.Digits.size() > static_cast<size_t>(m.IntPlaceholders))
            fracText = d.Digits.substr(m.IntPlaceholders);
        exponent = d.IsZero() ? 0 : d.Exponent - m.IntPlaceholders;
    } else {
        intText = IntegerDigits(d);
        fracText = FractionDigits(d);
        // Digits are forced from the first "0" up to the point: "#,##0" gives 4 - 3 = 1, so 0 is
        // shown as "0", whereas "#" alone shows nothing for it.
        const int minInt = m.FirstIntZero < 0 ? 0 : m.IntPlaceholders - m.FirstIntZero;
        if (static_cast<int>(intText.size()) < minInt) intText.insert(0, minInt - intText.size(), '0');
    }
    if (static_cast<int>(fracText.size()) < m.LastFracZero)
        fracText.append(m.LastFracZero - fracText.size(), '0');

    const int total = static_cast<int>(intText.size());
    const bool group = m.Thousands && !m.Scientific;
    std::string out;
    auto putIntDigit = [&](int digit) {
        out += intText[digit];
        const int rest = total - 1 - digit;
        if (group && rest > 0 && rest % 3 == 0) out += fs.ThousandSeparator;
    };
    bool intDone = false;
    auto putAllInt = [&]() {
        if (intDone) return;
        for (int j = 0; j < total; ++j) putIntDigit(j);
        intDone = true;
    };
    int intIndex = 0;
    int fracIndex = 0;
    bool afterPoint = false;
    bool exponentDone = false;  // placeholders after the exponent's digits are not the number's
    for (size_t i = 0; i < sec.size(); ++i) {
        const char c = sec[i];
        if (c == '\'' || c == '"') {
            const size_t close = sec.find(c, i + 1);
            const size_t end = close == std::string::npos ? sec.size() : close;
            out.append(sec, i + 1, end - i - 1);
            i = end;
        } else if (c == '0' || c == '#') {
            if (exponentDone) continue;
            if (!afterPoint) {
                // Digits and placeholders are matched from the right. Digits beyond the number of
                // placeholders all go out at the first one, so literal text keeps its place: 12345
                // under "00-00" gives "123-45".
                const int fromRight = m.IntPlaceholders - 1 - intIndex;
                if (intIndex == 0) {
                    for (int j = 0; j < total - m.IntPlaceholders; ++j) putIntDigit(j);
                }
                // A placeholder further left than the first digit writes nothing; zeros demanded
                // by the mask are already part of intText.
                if (fromRight < total) putIntDigit(total - 1 - fromRight);
                if (++intIndex == m.IntPlaceholders) intDone = true;
            } else {
                if (fracIndex < static_cast<int>(fracText.size())) out += fracText[fracIndex];
                ++fracIndex;
            }
        } else if (c == '.') {
            if (afterPoint) continue;
            afterPoint = true;
            // Without a placeholder before the point the integer part is still written in full:
            // 12.5 under ".00" gives "12.50".
            if (m.IntPlaceholders == 0) putAllInt();
            // The separator depends on there being decimals, so 5 under "0.##" gives "5" with no
            // trailing point.
            if (!fracText.empty()) out += fs.DecimalSeparator;
        } else if (c == ',') {
            // Turns grouping on; written by the digits.
        } else if ((c == 'E' || c == 'e') && m.Scientific && i + 1 < sec.size() &&
                   (sec[i + 1] == '+' || sec[i + 1] == '-')) {
            if (m.IntPlaceholders == 0) putAllInt();
            out += c;
            const bool alwaysSign = sec[i + 1] == '+';
            i += 2;
            int expDigits = 0;
            while (i < sec.size() && sec[i] == '0') {
                ++expDigits;
                ++i;
            }
            // Steps back to the last character of the exponent part, as the loop's own increment
            // follows.
            --i;
            if (exponent < 0)
                out += '-';
            else if (alwaysSign)
                out += '+';
            std::string e = std::to_string(std::abs(exponent));
            if (static_cast<int>(e.size()) < std::min(expDigits, 4))
                e.insert(0, std::min(expDigits, 4) - e.size(), '0');
            out += e;
            exponentDone = true;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// ---- integers ---------------------------------------------------------------------------------------

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::string IntToHex(int value, int digits) {
    return ToHex<int32_t>(value, digits);
}
std::string IntToHex(int64_t value, int digits) {
    return ToHex<int64_t>(value, digits);
}

// Parses into a 32-bit variable of its own, so the caller's value stays as it was on failure.
bool TryStrToInt(const std::string& s, int& value) {
    int32_t v;
    if (!ParseInteger<int32_t>(s, v)) return false;
    value = v;
    return true;
}

bool TryStrToInt64(const std::string& s, int64_t& value) {
    return ParseInteger<int64_t>(s, value);
}

int StrToInt(const std::string& s) {
    int v;
    if (!TryStrToInt(s, v)) ThrowInvalidInteger(s);
    return v;
}

int64_t StrToInt64(const std::string& s) {
    int64_t v;
    if (!TryStrToInt64(s, v)) ThrowInvalidInteger(s);
    return v;
}

// The default also stands in for numbers out of range, not just for malformed text.
int StrToIntDef(const std::string& s, int def) {
    int v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(const std::string& s, int64_t def) {
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

// ---- floating point ---------------------------------------------------------------------------------

bool TryStrToFloat(const std::string& s, double& value, const TFormatSettings& fs) {
    // The common plain forms first; blanks, "+", another decimal separator, values out of range and
    // failures take the full road below.
    if (TryPlainFloat(s, fs.DecimalSeparator, value)) return true;
    ScannedNumber n;
    if (!ScanNumber(s, fs.DecimalSeparator, n)) return false;
    // "int.frace<exponent>" for from_chars, on the stack unless the digits are very many.
    const size_t size = std::max<size_t>(n.IntDigits.size(), 1) + 1 + n.FracDigits.size() + 24;
    char local[128];
    std::string heap;
    char* text = local;
    if (size > sizeof local) {
        heap.resize(size);
        text = heap.data();
    }
    char* end = text;
    // from_chars needs digits, a point and no leading plus or blanks, so the number is put
    // together anew from the scanned parts. ".5" turns into "0.5e0", whatever the decimal
    // separator was.
    if (n.IntDigits.empty())
        *end++ = '0';
    else
        end = std::copy(n.IntDigits.begin(), n.IntDigits.end(), end);
    if (!n.FracDigits.empty()) {
        *end++ = '.';
        end = std::copy(n.FracDigits.begin(), n.FracDigits.end(), end);
    }
    *end++ = 'e';
    // The 24 spare bytes in size cover the "e" and the exponent, which ScanNumber keeps to six
    // digits and a sign.
    end = std::to_chars(end, text + size, n.Exponent).ptr;
    double v = 0;
    auto res = std::from_chars(text, end, v);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is not a number we can hold.
        const size_t lead = n.IntDigits.find_first_not_of('0');
        const long intLen = lead == std::string::npos ? 0 : static_cast<long>(n.IntDigits.size() - lead);
        // "1e-400" gives 1 - 400 and becomes zero; "1e400" gives 401 and is refused.
        if (intLen + n.Exponent > 0) return false;
        v = 0;
    } else if (res.ec != std::errc() || res.ptr != end) {
        return false;
    }
    // The sign is applied last, so "-0" gives minus zero.
    value = n.Negative ? -v : v;
    return true;
}

double StrToFloat(const std::string& s, const TFormatSettings& fs) {
    double v;
    if (!TryStrToFloat(s, v, fs)) ThrowInvalidFloat(s);
    return v;
}

double StrToFloatDef(const std::string& s, double def, const TFormatSettings& fs) {
    double v;
    return TryStrToFloat(s, v, fs) ? v : def;
}

namespace {

// The trailing zeros of the decimals go, by eight, four, two and one (constant divisors, which need no
// division instruction).
void StripTrailingZeros(uint64_t& q, int& k) {
    const auto strip = [&q, &k](int step, uint64_t power) {
        // The bound on k confines this to decimals: 100 with k = 0 keeps its zeros. For 1.25, held
        // as 125000000000000 with k = 14, step eight leaves 1250000 with 6 and step four leaves
        // 125 with 2.
        while (k >= step && q % power == 0) {
            q /= power;
            k -= step;
        }
    };
    strip(8, 100000000ull);
    strip(4, 10000ull);
    strip(2, 100ull);
    strip(1, 10ull);
}

}  // namespace

// Finds fifteen significant digits as an integer with |value| = digits / 10^decimals after
// rounding; the sign is left to the caller. A false result means that the caller needs another
// way, and the outputs, which may already have been written by then, are not to be used.
bool Rounded15DigitsInFull(double value, uint64_t& digits, int& decimals, double* read) {
    const double* const pow10 = kRoundingPowers;
    constexpr double kTwo52 = 4503599627370496.0;
    const double a = std::fabs(value);
    // Written as a negated range so that NaN is refused as well, together with zero and values
    // that would need an exponent.
    if (!(a >= 1e-5 && a < 1e15)) return false;
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // the decimal exponent from the binary one (log10(2) ~ 0.30103), put right below
    int e10 = ((static_cast<int>(bits >> 52) - 1023) * 78913) >> 18;
    // k decimals give 15 significant digits: 10^14 <= a * 10^k < 10^15
    int k = 14 - e10;
    for (int attempt = 0;; ++attempt) {
        // The estimate of e10 can be one too low, so k is corrected in the loop. For 1000 the
        // binary exponent 9 gives e10 = 2 and k = 12; the product is then 10^15 and one more round
        // with k = 11 gives 10^14.
        if (k < 0 || k > 19 || attempt > 2) return false;
        // a * 10^k exactly, as p + err: 10^k is exact here, and the fused product gives the rounding
        // error of p exactly. p < 2^50 below, so |err| is at most half of p's last place, 1/16: the error
        // is worked out only where a difference that small decides.
        const double p = a * pow10[k];
        const auto error = [&] { return std::fma(a, pow10[k], -p); };
        if (p > 1e15 || (p == 1e15 && error() >= 0)) {
            --k;
            continue;
        }
        if (p < 1e14 || (p == 1e14 && error() < 0)) {
            ++k;
            continue;
        }
        // the integer nearest p (below 2^52, adding 2^52 and taking it away again rounds p to an
        // integer) and p's distance from it, both exact: p >= 10^14 has a fraction in steps of 2^-6
        const double nearest = (p + kTwo52) - kTwo52;
        const double off = p - nearest;  // from -1/2 to 1/2
        double q = nearest;
        // p + err is nearer to `nearest` than to any other integer unless p lies within 1/16 of a half
        if (std::fabs(off) >= 0.4375) {
            const double err = error();
            const double beyondHalf = std::fabs(off) - 0.5;
            const double outward = off > 0 ? err : -err;  // err away from `nearest`
            // 100000000000000.5 is such a tie. It is refused here so that the choice of direction
            // is left to the caller's other road.
            if (beyondHalf == -outward) return false;     // an exact tie
            if (beyondHalf > -outward) q = off > 0 ? nearest + 1 : nearest - 1;
        }
        // q / 10^k: both exact, one correctly rounded division (a carry into 10^15 leaves it as it is)
        if (read) *read = q / pow10[k];
        digits = static_cast<uint64_t>(q);
        // Rounding up can reach sixteen digits: 0.9999999999999999 with k = 15 rounds to 10^15,
        // which is the same as 10^14 with k = 14. With k = 0 there is no decimal to give up, so
        // the value is refused.
        if (digits == 1000000000000000ull) {
            if (k == 0) return false;
            digits = 100000000000000ull;
            --k;
        }
        decimals = k;
        return true;
    }
}

Rounded15Answer Rounded15DigitsInFullAnswer(double value, uint64_t digits, int decimals, double read,
                                            bool wantRead) {
    // The struct's order is digits, read, decimals, found, unlike that of the parameters. The
    // passed values serve as starting contents, so read comes back unchanged when wantRead is
    // false.
    Rounded15Answer answer{digits, read, decimals, false};
    answer.found =
        Rounded15DigitsInFull(value, answer.digits, answer.decimals, wantRead ? &answer.read : nullptr);
    return answer;
}

// Gives the shortest pair for the fifteen-digit value: 1.25 yields 125 with 2 decimals.
bool Rounded15(double value, uint64_t& digits, int& decimals) {
    if (!Rounded15Digits(value, digits, decimals)) return false;
    StripTrailingZeros(digits, decimals);
    return true;
}

// Nothing is appended when the result is false, so the caller can go on with the same string.
bool AppendRounded15(std::string& out, double value, char dec) {
    uint64_t q = 0;
    int k = 0;
    if (!Rounded15Digits(value, q, k)) return false;
    AppendRoundedDigits(out, q, k, value < 0, dec);
    return true;
}

void AppendRoundedDigits(std::string& out, uint64_t q, int k, bool negative, char dec) {
    StripTrailingZeros(q, k);
    // digits from the right: decimals, separator, integer digits (at least "0"), sign
    char text[40];
    char* const end = text + sizeof text;
    char* p = end;
    // Takes exactly k digits, including zeros once q is used up: 125 with k = 4 gives "0125", and
    // the do loop below adds the "0" before the separator, making "0.0125". Fifteen digits with k
    // up to 19 need at most 22 characters.
    for (int i = 0; i < k; ++i) {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    if (k > 0) *--p = dec;
    do {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q != 0);
    if (negative) *--p = '-';
    out.append(p, end);
}

std::string WholeNumberText(double value) {
    // A whole value within the 64-bit integers has the digits of that integer (the common case, without
    // the general float printer).
    if (value == std::trunc(value) && std::fabs(value) < 9.2e18 && !(value == 0 && std::signbit(value))) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value)).ptr;
        return std::string(buf, end);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
    // Numbers written without an exponent: the 15-digit rounding without trailing zeros.
    const double a = std::fabs(value);
    if (a >= 1e-4 && a < 1e15) {
        // Below 10^15 a whole number has at most fifteen digits, so its integer text needs no
        // rounding.
        if (value == std::trunc(value)) return std::to_string(static_cast<int64_t>(value));
        std::string text;
        if (AppendRounded15(text, value, fs.DecimalSeparator)) return text;
    }
    return FloatToStrF(value, ffGeneral, 15, 0, fs);
}

// Rounds to precision significant digits first; the fixed forms then round that result to digits
// decimals. So 1.005 becomes "1005" with exponent 1 and then 1.01, although the double itself lies
// slightly below 1.005. In the general and exponent forms, digits is the minimum width of the
// exponent instead.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
    if (!std::isfinite(value)) return SpecialText(value);
    precision = std::clamp(precision, 1, 18);
    Decimal d = ToDecimal(value, precision);
    switch (format) {
        case ffGeneral:
            return GeneralForm(d, precision, std::clamp(digits, 0, 4), fs);
        case ffExponent:
            return ExponentForm(d, precision, true, std::clamp(digits, 0, 4), fs);
        case ffFixed:
        case ffNumber: {
            // With more integer digits than the precision holds, the fixed form would have to fill
            // in zeros for unknown digits; GeneralForm turns to exponent notation in this case.
            if (d.Exponent > precision) return GeneralForm(d, precision, 0, fs);
            digits = std::clamp(digits, 0, 18);
            RoundDigits(d, d.Exponent + digits);
            std::string out;
            // Tested after the rounding, so -0.001 with two decimals gives "0.00" without a sign.
            if (d.Negative && !d.IsZero()) out += '-';
            std::string i = IntegerDigits(d);
            if (i.empty()) i.push_back('0');
            if (format == ffNumber)
                AppendGrouped(out, i, fs.ThousandSeparator);
            else
                out += i;
            if (digits > 0) {
                std::string f = FractionDigits(d);
                // After RoundDigits the fraction has no more than digits characters, so the count
                // of zeros to add cannot go below zero.
                f.append(digits - f.size(), '0');
                out += fs.DecimalSeparator;
                out += f;
            }
            return out;
        }
    }
    return GeneralForm(d, precision, 0, fs);
}

std::string FormatFloat(const std::string& mask, double value, const TFormatSettings& fs) {
    if (!std::isfinite(value)) return SpecialText(value);
    if (mask.empty()) return FloatToStr(value, fs);
    const std::vector<std::string> sections = SplitSections(mask);
    // An empty section counts as absent: under "0;;" a negative number uses the first section.
    auto present = [&](size_t section) { return section < sections.size() && !sections[section].empty(); };

    size_t index = (value < 0 && present(1)) ? 1 : 0;
    // Rounds to what the section can show: a count of significant digits for the scientific form,
    // a count of decimals otherwise. Starting from fifteen digits keeps binary noise out of the
    // decision on halves.
    auto rounded = [&](const MaskSection& section) {
        Decimal d = ToDecimal(value, 15);
        if (section.Scientific) {
            RoundDigits(d, std::max(1, section.IntPlaceholders + section.FracPlaceholders));
        } else {
            RoundDigits(d, d.Exponent + section.FracPlaceholders);
        }
        return d;
    };
    MaskSection m = AnalyseSection(sections[index]);
    if (!m.Scientific && std::fabs(value) >= 1e18) return FloatToStr(value, fs);
    Decimal d = rounded(m);
    // Zero is judged after rounding, so 0.001 under "0.00;;none" gives "none". The new section
    // needs its own analysis, because ApplySection relies on counts that match the text it walks
    // through.
    if (d.IsZero() && present(2)) {
        index = 2;
        m = AnalyseSection(sections[index]);
        d = Decimal{};
    }
    std::string out = ApplySection(sections[index], m, d, fs);
    // The minus goes before the whole text, literals included: -5 under "$0.00" gives "-$5.00". A
    // section for negative numbers shows the sign in its own way, so "0;(0)" gives "(5)".
    if (index == 0 && d.Negative && !d.IsZero()) out.insert(out.begin(), '-');
    return out;
}

// ---- rounding ---------------------------------------------------------------------------------------

namespace {
int64_t CheckedInt64(double v) {
    // The upper bound is exclusive because 2^63 is a double but one too large for int64_t. The
    // negated form also catches NaN, for which both comparisons are false.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
        throw EConvertError("Invalid floating point operation");
    return static_cast<int64_t>(v);
}
}  // namespace

int64_t Round(double value) {
    // nearbyint follows the current rounding mode; in the default one halves go to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return CheckedInt64(std::nearbyint(value));
}
int64_t Trunc(double value) {
    return CheckedInt64(std::trunc(value));
}
double Int(double value) {
    return std::trunc(value);
}
double Frac(double value) {
    // Keeps the sign of the value: -1.25 gives -0.25.
    return value - std::trunc(value);
}
int64_t Ceil(double value) {
    return CheckedInt64(std::ceil(value));
}
int64_t Floor(double value) {
    return CheckedInt64(std::floor(value));
}

// ---- currency ---------------------------------------------------------------------------------------

namespace {

// Scaled count of ten-thousandths from a decimal, four decimals with ties to even.
bool ScaledFromDecimal(Decimal d, int64_t& scaled) {
    // Works on its own copy of the decimal. Four decimals are Exponent + 4 significant digits:
    // 0.00006 has exponent -4, so none are kept, and rounding up leaves "1" with exponent -3, a
    // scaled value of 1.
    RoundDigits(d, d.Exponent + 4, true);
    if (d.IsZero()) {
        scaled = 0;
        return true;
    }
    // Computed after the rounding, since a carry may have raised the exponent. Nineteen digits
    // still fit uint64_t, so the sum below cannot overflow before it is compared with the limit.
    const int width = d.Exponent + 4;  // digits of the scaled integer
    if (width > 19) return false;
    std::string digits = d.Digits;
    digits.append(width - digits.size(), '0');
    uint64_t acc = 0;
    for (char c : digits) acc = acc * 10 + static_cast<uint64_t>(c - '0');
    const uint64_t limit = d.Negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (acc > limit) return false;
    scaled = d.Negative ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
    return true;
}

}  // namespace

Currency Currency::FromDouble(double value) {
    int64_t scaled;
    // Going through fifteen digits makes a double such as 1.23445 count as the decimal tie it was
    // written as, not as the binary value near it.
    if (!std::isfinite(value) || !ScaledFromDecimal(ToDecimal(value, 15), scaled))
        throw EConvertError("Invalid floating point operation");
    return Currency{scaled};
}

std::string CurrToStr(Currency value, const TFormatSettings& fs) {
    const bool negative = value.Scaled < 0;
    // Negating in the unsigned type also works for the smallest int64_t, whose magnitude has no
    // signed counterpart.
    const uint64_t a =
        negative ? 0 - static_cast<uint64_t>(value.Scaled) : static_cast<uint64_t>(value.Scaled);
    std::string out = negative ? "-" : "";
    out += std::to_string(a / 10000);
    std::string frac = std::to_string(a % 10000);
    // Zeros in front give the remainder its place value: a scaled value of 5 is "0005" and thus
    // 0.0005.
    frac.insert(0, 4 - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) {
        out += fs.DecimalSeparator;
        out += frac;
    }
    return out;
}

// Goes from the text straight to a Decimal with no double in between, so amounts with more than
// fifteen digits keep them all. Decimals beyond the fourth are rounded with ties to even, and
// value is set on success only.
bool TryStrToCurr(const std::string& s, Currency& value, const TFormatSettings& fs) {
    ScannedNumber n;
    if (!ScanNumber(s, fs.DecimalSeparator, n)) return false;
    Decimal d;
    d.Negative = n.Negative;
    const std::string all = std::string(n.IntDigits).append(n.FracDigits);
    const size_t lead = all.find_first_not_of('0');
    if (lead == std::string::npos) {
        value = Currency{0};
        return true;
    }
    if (n.Exponent < -100) {
        value = Currency{0};
        return true;
    }
    // This limit and the one above also keep the exponent small enough for the int arithmetic
    // below.
    if (n.Exponent > 100) return false;
    d.Digits = all.substr(lead);
    // Leading zeros are dropped from the digits and so have to be taken off the exponent: "0.05"
    // has one integer digit and two leading zeros, which gives "5" with 1 - 2 = -1.
    d.Exponent = static_cast<int>(n.IntDigits.size()) - static_cast<int>(lead) + static_cast<int>(n.Exponent);
    StripTrailingZeros(d);
    int64_t scaled;
    if (!ScaledFromDecimal(d, scaled)) return false;
    value = Currency{scaled};
    return true;
}

Currency StrToCurr(const std::string& s, const TFormatSettings& fs) {
    Currency c;
    if (!TryStrToCurr(s, c, fs)) ThrowInvalidFloat(s);
    return c;
}

// ---- Booleans ---------------------------------------------------------------------------------------

std::string BoolToStr(bool value, bool useBoolStrs) {
    if (useBoolStrs) return value ? "True" : "False";
    return value ? "-1" : "0";
}

namespace {
// Folds ASCII letters alone, independent of the locale. Both texts must end together, so "tru"
// does not match "true".
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}
}  // namespace

bool TryStrToBool(const std::string& s, bool& value) {
    double number;
    // Numbers come first, and a nonzero one means true, so the "-1" and "0" of BoolToStr read back
    // as well as its words. The fixed settings keep the result independent of a caller's decimal
    // separator.
    if (TryStrToFloat(s, number, FixedFormatSettings())) {
        value = number != 0;
        return true;
    }
    if (EqualsIgnoringCase(s, "true")) {
        value = true;
        return true;
    }
    if (EqualsIgnoringCase(s, "false")) {
        value = false;
        return true;
    }
    return false;
}

bool StrToBool(const std::string& s) {
    bool b;
    if (!TryStrToBool(s, b)) throw EConvertError("'" + s + "' is not a valid boolean value");
    return b;
}

}  // namespace platform
