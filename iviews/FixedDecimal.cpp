#include "iviews/FixedDecimal.h"

#include <cmath>
#include <limits>

#include "platform/Numbers.h"
#include "platform/Strings.h"

namespace iviews {

namespace {

constexpr int64_t kScale = 10000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 100;

// Plain decimal text read exactly: [+-]digits[.digits].
std::optional<int64_t> ReadDecimal(const std::string& t) {
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    int64_t whole = 0;
    size_t digits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
        whole = whole * 10 + (t[i] - '0');
        if (whole > kMax / kScale) return std::nullopt;
    }
    int64_t frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
            if (fracDigits < 4) {
                frac = frac * 10 + (t[i] - '0');
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = t[i] >= '5';
                ++fracDigits;
            }
        }
    }
    if (i != t.size() || digits == 0) return std::nullopt;
    for (; fracDigits < 4; ++fracDigits) frac *= 10;
    int64_t v = whole * kScale + frac + (roundUp ? 1 : 0);
    return negative ? -v : v;
}

}  // namespace

std::optional<int64_t> ReadTenThousandths(const std::string& text) {
    const std::string t = platform::Trim(text);
    if (t.empty()) return 0;
    if (auto exact = ReadDecimal(t)) return exact;
    double x = 0;
    if (!platform::TryStrToFloat(t, x)) return std::nullopt;
    const double scaled = x * static_cast<double>(kScale);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= static_cast<double>(kMax)) return std::nullopt;
    return std::llround(scaled);
}

std::optional<int64_t> ReadExactTenThousandths(std::string_view t) {
    const char* p = t.data();
    const char* const end = p + t.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // At most 10 whole digits: an eleventh is not read (the text is refused below).
    const char* const digitsFrom = p;
    const char* const digitsEnd = end - p > 11 ? p + 11 : end;
    int64_t whole = 0;
    for (; p < digitsEnd && static_cast<unsigned char>(*p - '0') < 10; ++p) whole = whole * 10 + (*p - '0');
    const ptrdiff_t digits = p - digitsFrom;
    if (digits == 0 || digits > 10) return std::nullopt;
    int64_t frac = 0;
    ptrdiff_t fracDigits = 0;
    if (p < end && *p == '.') {
        const char* const fracFrom = ++p;
        for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
            if (p - fracFrom == 4) return std::nullopt;
            frac = frac * 10 + (*p - '0');
        }
        fracDigits = p - fracFrom;
        if (fracDigits == 0) return std::nullopt;
    }
    if (p != end) return std::nullopt;
    static constexpr int64_t kFracScale[5] = {10000, 1000, 100, 10, 1};
    const int64_t v = whole * kScale + frac * kFracScale[fracDigits];
    if (negative && v == 0) return std::nullopt;
    return negative ? -v : v;
}

std::string TenThousandthsText(int64_t value) {
    const bool negative = value < 0;
    uint64_t a = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Written from the end: the decimals without their trailing zeros, the point, the whole part (two
    // digits a step), the sign.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char buffer[32];
    char* const end = buffer + sizeof buffer;
    char* p = end;
    uint64_t frac = a % kScale;
    a /= kScale;
    if (frac != 0) {
        int digits = 4;
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        for (; digits > 0; --digits, frac /= 10) *--p = static_cast<char>('0' + frac % 10);
        *--p = '.';
    }
    while (a >= 100) {
        const char* pair = kPairs + 2 * (a % 100);
        *--p = pair[1];
        *--p = pair[0];
        a /= 100;
    }
    if (a >= 10) {
        *--p = kPairs[2 * a + 1];
        *--p = kPairs[2 * a];
    } else {
        *--p = static_cast<char>('0' + a);
    }
    if (negative) *--p = '-';
    return std::string(p, end);
}

std::string SumText(const std::string& a, const std::string& b) {
    std::optional<int64_t> sum;
    return SumKnown(std::nullopt, a, std::nullopt, b, sum);
}

std::string SumKnown(std::optional<int64_t> x, const std::string& a, std::optional<int64_t> y,
                     const std::string& b, std::optional<int64_t>& sum) {
    if (!x) x = ReadExactTenThousandths(a);
    if (!y) y = ReadExactTenThousandths(b);
    if (x && y) {
        const int64_t s = *x + *y;
        // ten whole digits at most: the text reads back exactly
        constexpr int64_t kReadable = 100000000000000;
        sum = s > -kReadable && s < kReadable ? std::optional<int64_t>(s) : std::nullopt;
        return TenThousandthsText(s);
    }
    sum.reset();
    const platform::TFormatSettings& fs = platform::DefaultFormatSettings();
    return platform::FloatToStr(platform::StrToFloat(a, fs) + platform::StrToFloat(b, fs), fs);
}

std::optional<std::string> SumWithDecimals(std::string_view a, std::string_view b, int decimals) {
    const std::optional<int64_t> x = ReadExactTenThousandths(a), y = ReadExactTenThousandths(b);
    if (!x || !y) return std::nullopt;
    const int64_t sum = *x + *y;
    const int d = decimals > 0 ? decimals : 0;
    int64_t unit = 1;  // the ten-thousandths the decimals cannot show
    for (int k = d; k < 4; ++k) unit *= 10;
    if (sum % unit != 0) return std::nullopt;
    const uint64_t a4 = sum < 0 ? 0 - static_cast<uint64_t>(sum) : static_cast<uint64_t>(sum);
    std::string text = std::to_string(a4 / kScale);
    if (d > 0) {
        std::string frac = std::to_string(a4 % kScale);
        frac.insert(0, 4 - frac.size(), '0');
        frac.resize(static_cast<size_t>(d), '0');  // cut the zeros past the decimals, or add more
        text += '.';
        text += frac;
    }
    return sum < 0 ? "-" + text : text;
}

int64_t DivideRoundingHalfAway(int64_t value, int64_t divisor) {
    const int64_t q = value / divisor, r = value % divisor;
    // Half away from zero: the remainder counts when it is at least half of the divisor.
    const uint64_t twice = 2 * static_cast<uint64_t>(r < 0 ? -r : r);
    const uint64_t d = static_cast<uint64_t>(divisor < 0 ? -divisor : divisor);
    if (twice >= d) return (value < 0) != (divisor < 0) ? q - 1 : q + 1;
    return q;
}

}  // namespace iviews
