#pragma once
// Fast forms of the number reading and writing of the formula operators, giving exactly the results of
// the platform's general conversions for the texts and numbers they take.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/DecimalText.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/ShortCopy.h"

// A number a formula cannot hold as a value: a result that is no finite number, or a power too large for
// its fixed-point form. Its message says what the number is ("is no finite number"); the evaluation turns
// it into an EExpressionError naming the place.
class ENumberOutOfRange : public platform::Exception {
    using Exception::Exception;
};

namespace formula_numbers {

// The most decimals a plain decimal text has: 10^22 is the largest power of ten a double holds exactly.
inline constexpr int kMostPlainDecimals = 22;

// The digits of a plain decimal text of up to 15 significant digits and up to 22 decimals ("-12.5", "3",
// "0.247916666666667"; the zeros before the first other digit are not counted, they add nothing to the
// digits): the digits as an integer, the count of decimals and the sign. False for any other text.
inline bool ReadPlainDigits(std::string_view s, char dec, uint64_t& digits, int& decimals, bool& negative) {
    size_t i = 0;
    negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    uint64_t m = 0;
    int count = 0, significant = 0, frac = 0;
    bool dot = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            ++count;
            if ((m != 0 || c != '0') && ++significant > 15) return false;
            m = m * 10 + static_cast<uint64_t>(c - '0');
            if (dot && ++frac > kMostPlainDecimals) return false;
        } else if (c == dec && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    digits = m;
    decimals = frac;
    return true;
}

// Plain decimal texts (ReadPlainDigits), read exactly as the full number reading does: the digits are
// an exact integer and one division by an exact power of ten rounds correctly.
inline bool ReadPlainNumber(std::string_view s, char dec, double& out) {
    static constexpr double pow10[kMostPlainDecimals + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t m = 0;
    int frac = 0;
    bool neg = false;
    if (!ReadPlainDigits(s, dec, m, frac, neg)) return false;
    const double v = static_cast<double>(m) / pow10[frac];
    out = neg ? -v : v;
    return true;
}

// A whole number other than 0 below 10^15 in size (written as its integer's digits). Within that range
// the integer conversion is exact, so it tells a whole number without a library call.
inline bool IsWholeBelow1e15(double v) {
    return v != 0 && std::fabs(v) < 1e15 && static_cast<double>(static_cast<int64_t>(v)) == v;
}

// The general writer's text of a number in plain decimal form: "1.5E20" as "150000000000000000000",
// "1E-6" as "0.000001" (its digits, at most 15 significant ones, with the separator put in their place).
inline std::string WithoutExponent(const std::string& text, char dec) {
    const size_t mark = text.find('E');
    if (mark == std::string::npos) return text;
    const bool negative = !text.empty() && text[0] == '-';
    std::string digits;
    long point = -1;  // digits before the separator
    for (size_t i = negative; i < mark; ++i) {
        if (text[i] == dec)
            point = static_cast<long>(digits.size());
        else
            digits += text[i];
    }
    if (point < 0) point = static_cast<long>(digits.size());
    point += std::strtol(text.c_str() + mark + 1, nullptr, 10);
    const long count = static_cast<long>(digits.size());
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += '0';
        out += dec;
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<size_t>(point - count), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(point));
        out += dec;
        out.append(digits, static_cast<size_t>(point), std::string::npos);
    }
    return out;
}

// How a text stands to a number written with an exponent, as the number writing of earlier versions left
// numbers in fields and variables ("1.5E20", "1E-9") or as one is typed ("-2.5e+3"), blanks around it
// aside: a sign, digits with at most one separator `dec`, "e" or "E", a sign and digits make a Number
// (`v` its value, an infinity beyond the largest number); such digits followed by the mark and then by a
// sign, a digit or nothing, without making one, are Broken ("1.5e", "2e-", "1e5x"); any other text has
// None ("3each", "12.5 EUR", "1,234.50").
enum class ExponentText : char { None, Number, Broken };
inline ExponentText ReadExponentText(std::string_view s, char dec, double& v) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    const auto digit = [&](size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; };
    const auto sign = [&](size_t at) { return at < s.size() && (s[at] == '-' || s[at] == '+'); };
    size_t i = sign(0) ? 1 : 0;
    bool digits = false;
    for (; digit(i); ++i) digits = true;
    if (i < s.size() && s[i] == dec)
        for (++i; digit(i); ++i) digits = true;
    if (!digits || i >= s.size() || (s[i] != 'e' && s[i] != 'E')) return ExponentText::None;
    size_t j = i + 1;
    if (j < s.size() && !sign(j) && !digit(j)) return ExponentText::None;
    if (sign(j)) ++j;
    if (!digit(j)) return ExponentText::Broken;
    while (digit(j)) ++j;
    if (j != s.size()) return ExponentText::Broken;
    std::string plain(s);
    if (dec != '.')
        for (char& c : plain)
            if (c == dec) c = '.';
    v = std::strtod(plain.c_str(), nullptr);
    return ExponentText::Number;
}

// The number writing: the shortest decimal text of at most 15 significant digits without trailing zeros
// and without an exponent, so that the text reads back as the number wherever it goes (a field, an
// expression). A number that is not finite has no text.
inline std::string WriteNumber(double v, const platform::TFormatSettings& fs) {
    const double a = std::fabs(v);
    if (IsWholeBelow1e15(v)) return std::to_string(static_cast<int64_t>(v));
    std::string text;
    if (platform::AppendRounded15(text, v, fs.DecimalSeparator)) return text;
    if (a >= 1e-5 && a < 1e-4) {
        // an exact tie of the 15th digit below 0.0001: 19 decimals, the zeros the rounding leaves at the
        // end go
        char buf[48];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 19);
        while (r.ptr[-1] == '0') --r.ptr;
        if (r.ptr[-1] == '.') --r.ptr;
        text.assign(buf, r.ptr);
        if (fs.DecimalSeparator != '.')
            for (char& c : text)
                if (c == '.') c = fs.DecimalSeparator;
        return text;
    }
    if (!std::isfinite(v)) throw ENumberOutOfRange("is no finite number");
    return WithoutExponent(platform::FloatToStr(v, fs), fs.DecimalSeparator);
}

// A number WriteNumber would write as a plain decimal of at most 15 digits, kept without its text: the
// number ReadPlainNumber reads back from that text, and what the text is made from.
struct WrittenForm {
    double read = 0;      // what ReadPlainNumber reads from the text
    uint64_t digits = 0;  // the 15-digit rounding's digits (trailing zeros may be kept, the text leaves
    int decimals = -1;    // them out) and its decimals: |v| rounded is digits / 10^decimals; < 0: the text
                          // is v's integer digits
};

// How WrittenNumber takes v, from its bits alone.
enum class BinaryForm : char {
    Whole,    // a whole number other than 0 below 10^15 (IsWholeBelow1e15)
    Short,    // a decimal of at most 15 digits with at most 14 decimals exactly (87.5, -0.21875)
    Rounded,  // any other finite number: its text is the 15-digit rounding
    None,     // zero, subnormals, whole numbers of 10^15 and more, infinities and NaN: no plain text
};
// For Short, |v| = digits / 10^decimals: its binary fraction has f <= 14 bits, so |v| is n / 2^f =
// n * 5^f / 10^f for an odd n, and those digits fit in 15. The 15-digit rounding leaves such a v as it
// is, so its digits need none of the rounding's arithmetic.
[[gnu::always_inline]] inline BinaryForm ClassifyBinary(double v, uint64_t& digits, int& decimals) {
    static constexpr uint64_t pow5[] = {1,       5,        25,        125,        625,
                                        3125,    15625,    78125,     390625,     1953125,
                                        9765625, 48828125, 244140625, 1220703125, 6103515625};
    // (10^15 - 1) / 5^f: the largest n whose n * 5^f has 15 digits
    static constexpr uint64_t most[] = {999999999999999, 199999999999999, 39999999999999, 7999999999999,
                                        1599999999999,   319999999999,    63999999999,    12799999999,
                                        2559999999,      511999999,       102399999,      20479999,
                                        4095999,         819199,          163839};
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (exponent == 0 || exponent == 0x7ff) return BinaryForm::None;
    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int zeros = __builtin_ctzll(mantissa);
    const int f = 1075 - exponent - zeros;  // |v| = (mantissa >> zeros) / 2^f
    if (f <= 0) return std::fabs(v) < 1e15 ? BinaryForm::Whole : BinaryForm::None;
    const uint64_t n = mantissa >> zeros;
    if (f > 14 || n > most[f]) return BinaryForm::Rounded;
    digits = n * pow5[f];
    decimals = f;
    return BinaryForm::Short;
}

// The written form of v without writing its text. False where the text is not one the plain reading
// takes (exponent forms) and for zero, whose text takes the general writer. Without `readBack`, out.read
// is left as it is: a value whose text is only written needs no number read back from it (a division
// less for a rounded one).
// `likely`: Rounded15Digits's, the k a caller rounded its value with last there.
[[gnu::always_inline]] inline bool WrittenNumber(double v, WrittenForm& out, bool readBack = true,
                                                 signed char* likely = nullptr) {
    switch (ClassifyBinary(v, out.digits, out.decimals)) {
        case BinaryForm::Whole:
            out.read = v;  // written as the integer's digits
            out.decimals = -1;
            return true;
        case BinaryForm::Short:
            out.read = v;  // its text reads back as v
            return true;
        case BinaryForm::None:
            return false;
        case BinaryForm::Rounded:
            break;
    }
    // the 15 digits with their trailing zeros (the text leaves those out), at most 19 decimals: the text
    // has at most 15 significant digits, which the plain reading takes (a quotient below 1 that does not
    // terminate, 0.247916666666667, among them); the quotient of the digits is that of the digits without
    // their zeros, which the text reads back as
    // (a call of its own for each: the quotient's address is taken nowhere, it stays in a register)
    if (!readBack) return platform::Rounded15Digits(v, out.digits, out.decimals, nullptr, likely);
    double r = 0;
    if (!platform::Rounded15Digits(v, out.digits, out.decimals, &r, likely)) return false;
    out.read = v < 0 ? -r : r;
    return true;
}
inline bool WrittenNumber(double v, double& out) {
    WrittenForm form;
    if (!WrittenNumber(v, form)) return false;
    out = form.read;
    return true;
}

// The powers of ten a 64-bit integer holds, 10^0 to 10^19.
inline constexpr auto kPowersOfTen = [] {
    std::array<uint64_t, 20> powers{};
    uint64_t power = 1;
    for (uint64_t& p : powers) {
        p = power;
        power *= 10;  // past the last one it wraps, unread
    }
    return powers;
}();

// The count of x's decimal digits (1 for 0): a value's text has a few, so the comparisons are few.
inline size_t DigitCount(uint64_t x) {
    size_t count = 1;
    while (count < kPowersOfTen.size() && x >= kPowersOfTen[count]) ++count;
    return count;
}

// Writes x's decimal digits so that they end at `end` (a caller knows their count), two at a time.
inline void WriteDigitsBefore(char* end, uint64_t x) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    for (; x >= 10; x /= 100) {
        end -= 2;
        std::memcpy(end, pairs + 2 * (x % 100), 2);
        if (x < 100) return;
    }
    *--end = static_cast<char>('0' + x);
}

// Sets out's length to n and answers its characters: in the buffer out has, without a call where n is
// no more than its length (a value's text is written again and again in one place).
inline char* TextOfLength(std::string& out, size_t n) {
    if (n > out.size())
        out.append(n - out.size(), '0');
    else
        out.erase(n);
    return out.data();
}

// The eight decimal digits of x < 10^8 as characters, the first one in the lowest byte (the order they
// stand in memory): x split into halves, the halves into pairs and the pairs into digits in the lanes of
// one word, each split a multiplication by a reciprocal that is exact in its range (x / 100 as
// x * 10486 >> 20 below 10^4, x / 10 as x * 103 >> 10 below 100); no division, no table.
inline uint64_t EightDigits(uint32_t x) {
    const uint64_t halves = (x / 10000) | (static_cast<uint64_t>(x % 10000) << 32);  // abcd | efgh
    const uint64_t high = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;          // ab | ef
    const uint64_t pairs = high | ((halves - high * 100) << 16);                     // ab cd ef gh
    const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;             // a c e g
    return (tens | ((pairs - tens * 10) << 8)) + 0x3030303030303030ULL;              // a b c d e f g h
}

// The text of digits / 10^decimals (digits < 10^15, decimals <= 19) without trailing zeros in its
// decimals, signed when `negative`, written into `out` in place: the integer digits (at least "0"), then
// the decimals left. The digits are written as 16 characters in two words (EightDigits), their first and
// last digit other than 0 found from the words' bits, and the text put together from them: in two words
// where it has integer digits and at most 16 characters, else with copies of fixed length in memory. No
// loop over the digits, and one copy into `out`. Inline, always: a prepared value's text is written so at
// every reading.
[[gnu::always_inline]] inline void WriteDigitsTo(std::string& out, uint64_t digits, int decimals,
                                                 bool negative, char dec) {
    constexpr uint64_t zeros = 0x3030303030303030ULL;
    // (a number of up to eight digits, as the exact short decimals are, takes one word's work)
    const bool eight = digits < 100000000;
    const uint64_t high = eight ? zeros : EightDigits(static_cast<uint32_t>(digits / 100000000));
    const uint64_t low = EightDigits(static_cast<uint32_t>(eight ? digits : digits % 100000000));
    // the places of the first and the last digit other than 0 (the lowest byte first in memory)
    const uint64_t highDigits = high - zeros, lowDigits = low - zeros;
    const int first = highDigits  ? __builtin_ctzll(highDigits) / 8
                      : lowDigits ? 8 + __builtin_ctzll(lowDigits) / 8
                                  : 16;
    const int last = lowDigits    ? 15 - __builtin_clzll(lowDigits) / 8
                     : highDigits ? 7 - __builtin_clzll(highDigits) / 8
                                  : -4;
    // the separator stands before character 16 - decimals (before the text for 17 to 19 decimals)
    const int point = 16 - decimals;
    const int whole = point - first;                            // integer digits, where there are any
    const int fraction = last >= point ? last + 1 - point : 0;  // decimals written, where there are
    // integer digits
    const auto length = static_cast<size_t>(negative + whole + (fraction ? 1 + fraction : 0));
    if (whole > 0 && length <= 16) {
        const size_t n = length;
        // A number of 1 or more whose text has at most 16 characters (nearly every value): the text put
        // together in two words, its first character in the lowest byte, and stored into `out` from
        // them. (Put together in memory, its loads would read bytes stored in pieces just before, and
        // such a load waits for the stores to reach the cache.) The digits from the first one other
        // than 0 (first >= 1: digits < 10^15), as two words:
        uint64_t d0 = 0, d1 = 0;
        if (first < 8) {
            d0 = (high >> (8 * first)) | (low << (64 - 8 * first));
            d1 = low >> (8 * first);
        } else {
            d0 = low >> (8 * (first - 8));
        }
        // the separator put in after the integer digits: the bytes from there one place up
        const auto insert = [dec](uint64_t word, int at) {
            const uint64_t below = (uint64_t{1} << (8 * at)) - 1;  // at < 8
            return (word & below) | (static_cast<uint64_t>(static_cast<unsigned char>(dec)) << (8 * at)) |
                   ((word & ~below) << 8);
        };
        uint64_t t0 = d0, t1 = d1;
        if (fraction) {
            if (whole < 8) {
                t0 = insert(d0, whole);
                t1 = (d1 << 8) | (d0 >> 56);
            } else {
                t1 = insert(d1, whole - 8);
            }
        }
        if (negative) {
            t1 = (t1 << 8) | (t0 >> 56);
            t0 = (t0 << 8) | '-';
        }
        char* const to = TextOfLength(out, n);
        if (n >= 8) {
            // the first eight characters, then the last eight (they overlap where n < 16)
            const auto k = static_cast<int>(n - 8);
            const uint64_t tail = k == 0 ? t0 : k == 8 ? t1 : (t0 >> (8 * k)) | (t1 << (64 - 8 * k));
            std::memcpy(to, &t0, 8);
            std::memcpy(to + n - 8, &tail, 8);
        } else if (n >= 4) {
            const auto head = static_cast<uint32_t>(t0);
            const auto tail = static_cast<uint32_t>(t0 >> (8 * (n - 4)));
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else {
            for (size_t i = 0; i < n; ++i) to[i] = static_cast<char>(t0 >> (8 * i));
        }
        return;
    }
    // the 16 characters, then room for the fixed-length copies out of them
    char chars[32] = {};
    std::memcpy(chars, &high, 8);
    std::memcpy(chars + 8, &low, 8);
    char text[48];
    char* p = text;
    if (negative) *p++ = '-';
    if (first < point) {
        std::memcpy(p, chars + first, 16);
        p += point - first;
    } else {
        *p++ = '0';
    }
    if (last >= point) {
        *p++ = dec;
        const int from = point < 0 ? 0 : point;
        std::memcpy(p, "000", 4);  // the zeros after the separator of 17 to 19 decimals
        p += from - point;
        std::memcpy(p, chars + from, 16);
        p += last + 1 - from;
    }
    const auto n = static_cast<size_t>(p - text);
    char* const to = TextOfLength(out, n);
    if (n <= 16) {
        platform::CopyShort(to, text, n);
    } else if (n <= 32) {
        struct Sixteen {
            uint64_t a, b;
        };
        platform::CopyTwoWords<Sixteen>(to, text, n);
    } else {
        std::memcpy(to, text, n);
    }
}

// The text of a whole number v below 10^15 in size, its integer's digits, into `out` in place.
[[gnu::always_inline]] inline void WriteWholeTo(std::string& out, double v) {
    const auto whole = static_cast<int64_t>(v);
    const uint64_t size = whole < 0 ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
    const size_t length = (whole < 0) + DigitCount(size);
    char* const p = TextOfLength(out, length);
    if (whole < 0) *p = '-';
    WriteDigitsBefore(p + length, size);
}

// WriteNumber(v, fs) for a v whose written form is `form`, into `out`.
inline void WriteNumberTo(std::string& out, double v, const WrittenForm& form,
                          const platform::TFormatSettings& fs) {
    if (form.decimals < 0)
        WriteWholeTo(out, v);
    else
        WriteDigitsTo(out, form.digits, form.decimals, v < 0, fs.DecimalSeparator);
}
inline std::string WriteNumber(double v, const WrittenForm& form, const platform::TFormatSettings& fs) {
    std::string text;
    WriteNumberTo(text, v, form, fs);
    return text;
}

}  // namespace formula_numbers
