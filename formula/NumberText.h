#pragma once
// Fast forms of the number reading and writing of the formula operators, giving exactly the results of
// the platform's general conversions for the texts and numbers they take.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/DecimalText.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/ShortCopy.h"

namespace formula_numbers {

// The digits of a plain decimal text of up to 15 digits ("-12.5", "3"): the digits as an integer, the
// count of decimals and the sign. False for any other text.
inline bool ReadPlainDigits(std::string_view s, char dec, uint64_t& digits, int& decimals, bool& negative) {
    size_t i = 0;
    negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    uint64_t m = 0;
    int count = 0, frac = 0;
    bool dot = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (++count > 15) return false;
            m = m * 10 + static_cast<uint64_t>(c - '0');
            if (dot) ++frac;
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

// Plain decimal texts of up to 15 digits, read exactly as the full number reading does: the digits are
// an exact integer and one division by an exact power of ten rounds correctly.
inline bool ReadPlainNumber(std::string_view s, char dec, double& out) {
    static constexpr double pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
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

// The number writing: the 15-digit rounding without trailing zeros; numbers of 16 or more integer digits
// and numbers other than 0 below 0.00001 are written in exponent form by the platform's writer (whose
// general form already takes the exponent below 0.0001).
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
    return platform::FloatToStr(v, fs);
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
inline BinaryForm ClassifyBinary(double v, uint64_t& digits, int& decimals) {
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
// takes (more than 15 digits, exponent forms) and for zero, whose text takes the general writer.
inline bool WrittenNumber(double v, WrittenForm& out) {
    static constexpr double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    static constexpr uint64_t zeros[] = {1, 10, 100, 1000, 10000, 100000};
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
    // the 15 digits with their trailing zeros (the text leaves those out); the text has max(digit
    // count, decimals + 1) digits: at most 15 when no more than 14 decimals are left without the zeros
    bool exact = false;
    if (!platform::Rounded15Digits(v, out.digits, out.decimals, &exact)) return false;
    if (out.decimals > 14 && out.digits % zeros[out.decimals - 14] != 0) return false;
    if (exact) {  // v is that decimal: its text reads back as v
        out.read = v;
        return true;
    }
    // the same quotient as that of the digits without their zeros: both exact, one correct rounding
    const double r = static_cast<double>(out.digits) / pow10[out.decimals];
    out.read = v < 0 ? -r : r;
    return true;
}
inline bool WrittenNumber(double v, double& out) {
    WrittenForm form;
    if (!WrittenNumber(v, form)) return false;
    out = form.read;
    return true;
}

// WriteNumber(v, fs) for a v whose written form is `form`, into `out`.
inline void WriteNumberTo(std::string& out, double v, const WrittenForm& form,
                          const platform::TFormatSettings& fs) {
    if (form.decimals < 0) {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(v)).ptr;
        platform::AssignText(out, {digits, static_cast<size_t>(end - digits)});
        return;
    }
    out.clear();
    platform::AppendRoundedDigits(out, form.digits, form.decimals, v < 0, fs.DecimalSeparator);
}
inline std::string WriteNumber(double v, const WrittenForm& form, const platform::TFormatSettings& fs) {
    std::string text;
    WriteNumberTo(text, v, form, fs);
    return text;
}

}  // namespace formula_numbers
