// Session object: number text, rounding, value tests and session-unique numbers.
#include "foundation/uGeneralFunctions.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Shortest decimal text that reads back as the same double, in plain (never scientific) notation.
std::string ShortestFixed(double v) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

enum class RoundMode { HalfUp, HalfEven, TowardZero };

constexpr uint64_t kPow10[] = {1ull,
                               10ull,
                               100ull,
                               1000ull,
                               10000ull,
                               100000ull,
                               1000000ull,
                               10000000ull,
                               100000000ull,
                               1000000000ull,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull,
                               100000000000000000ull,
                               1000000000000000000ull,
                               10000000000000000000ull};

// The digits of v's shortest decimal text: |v| = digits x 10^scale, the digits without trailing zeros.
TShortestDecimal ShortestOf(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    TShortestDecimal d;
    int count = 0;
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') d.digits = d.digits * 10 + static_cast<uint64_t>(*p - '0'), ++count;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);
    d.scale = exponent - count + 1;
    while (d.digits != 0 && d.digits % 10 == 0) d.digits /= 10, ++d.scale;
    return d;
}

// Rounds v (whose shortest text has the digits `d`) to `places` decimals (a negative count rounds to a
// multiple of 10^-places) working on those digits, so that 2.345 is treated as exactly 2.345.
double DecimalRound(double v, const TShortestDecimal& d, int places, RoundMode mode) {
    if (v == 0 || !std::isfinite(v)) return v;
    if (-d.scale <= places) return v;  // no more decimals than asked for
    const int drop = -d.scale - places;
    // kept: the digits left of the dropped ones; the dropped ones against half of their unit
    uint64_t kept = 0, rest = d.digits, half = 0;
    if (drop < 20) {
        kept = d.digits / kPow10[drop];
        rest = d.digits % kPow10[drop];
        half = kPow10[drop] / 2;
    }
    bool up = false;
    if (mode != RoundMode::TowardZero && drop < 20)
        up = rest > half || (rest == half && (mode == RoundMode::HalfUp || kept % 2 == 1));
    kept += up;
    double out = 0;
    if (kept < (1ull << 53) && places >= -22 && places <= 22) {
        // both exact: one correctly rounded operation, as the text's reading gives
        const double scale =
            static_cast<double>(kPow10[std::min(std::abs(places), 19)]) *
            (std::abs(places) > 19 ? static_cast<double>(kPow10[std::abs(places) - 19]) : 1.0);
        out = places >= 0 ? static_cast<double>(kept) / scale : static_cast<double>(kept) * scale;
    } else {
        const std::string text = std::to_string(kept) + "e" + std::to_string(-places);
        std::from_chars(text.data(), text.data() + text.size(), out);
    }
    return v < 0 ? -out : out;
}

}  // namespace

// Decimals of num's shortest text as the session counts them (the whole length when it has no separator).
static int DecimalsOfText(const TGeneralFunctions& gf, double num, const TShortestDecimal& d) {
    const char processSep = DefaultFormatSettings().DecimalSeparator;
    const std::string& sep = gf.LocDecimalSeparator;
    if (sep.size() == 1 && sep[0] == processSep && std::fabs(num) < 1e15) {
        // the text of the digits: decimals after the separator, or none and its whole length
        if (d.scale < 0 && d.digits != 0) return -d.scale;
        int count = 0;
        for (uint64_t v = d.digits; v != 0; v /= 10) ++count;
        return (num < 0 ? 1 : 0) + std::max(count, 1) + (d.digits != 0 ? d.scale : 0);
    }
    std::string text = ShortestFixed(num);
    if (processSep != '.')
        for (auto& c : text)
            if (c == '.') c = processSep;
    text = Trim(text);
    const size_t p = sep.empty() ? std::string::npos : text.find(sep);
    if (p == std::string::npos) return static_cast<int>(text.size());
    return static_cast<int>(text.size() - p - sep.size());
}

double TGeneralFunctions::RealRound(double num, int d) const {
    return RealRound(num, ShortestOf(num), d);
}

double TGeneralFunctions::RealRound(double num, const TShortestDecimal& digits, int d) const {
    const int n = DecimalsOfText(*this, num, digits);
    if (num == 0) return 0;
    if (d > n) return num;
    return DecimalRound(num, digits, d, num < 0 ? RoundMode::HalfEven : RoundMode::HalfUp);
}

double TGeneralFunctions::PRound(double num, int d) const {
    const TShortestDecimal digits = ShortestOf(num);
    const int n = DecimalsOfText(*this, num, digits);
    if (num == 0) return 0;
    if (d > n) return num;
    return DecimalRound(num, digits, d, num < 0 ? RoundMode::TowardZero : RoundMode::HalfUp);
}

double TGeneralFunctions::RoundEx(double AInput, int APlaces) const {
    return DecimalRound(AInput, ShortestOf(AInput), APlaces, RoundMode::HalfEven);
}

std::string TGeneralFunctions::RemoveCommas(const std::string& S) const {
    if (LocThousandSeparator.empty() || S.find_first_of(LocThousandSeparator) == std::string::npos) return S;
    std::string result;
    result.reserve(S.size());
    for (char c : S)
        if (LocThousandSeparator.find(c) == std::string::npos) result += c;
    return result;
}

std::string TGeneralFunctions::InsertCommas(const std::string& Value) const {
    std::string s = RemoveCommas(Trim(Value));
    std::string sign;
    if (!s.empty() && s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    size_t p = LocDecimalSeparator.empty() ? std::string::npos : s.find(LocDecimalSeparator);
    if (p == std::string::npos) p = s.size();
    if (p <= 3) return sign + s;
    std::string result = s.substr(p - 3);
    std::string lead = s.substr(0, p - 3);
    const size_t group = Millions ? 3 : 2;
    while (lead.size() >= group) {
        result = lead.substr(lead.size() - group) + LocThousandSeparator + result;
        lead.erase(lead.size() - group);
    }
    if (!lead.empty()) result = lead + LocThousandSeparator + result;
    return sign + result;
}

std::string TGeneralFunctions::FormatValue(const std::string& value, int Declen) const {
    if (value.empty()) return value;
    if (Declen == 0) return value;
    const size_t p = LocDecimalSeparator.empty() ? std::string::npos : value.find(LocDecimalSeparator);
    if (p == std::string::npos) return value + LocDecimalSeparator + StringOfChar('0', Declen);
    const std::string padded = value + "00000";
    return Copy(padded, 1, static_cast<int>(p) + 1 + Declen);
}

std::string TGeneralFunctions::MakeFormatString(int Width, int Decimals) const {
    if (Decimals > 0)
        return StringOfChar('#', Width - Decimals - 2) + "0" + LocDecimalSeparator +
               StringOfChar('0', Decimals);
    return StringOfChar('#', Width - Decimals);
}

int TGeneralFunctions::strtointz(const std::string& s) const {
    if (Trim(s).empty()) return 0;
    return StrToInt(RemoveCommas(s));
}

double TGeneralFunctions::strtofloatz(const std::string& s) const {
    if (Trim(s).empty()) return 0;
    return StrToFloat(RemoveCommas(s));
}

std::string TGeneralFunctions::IsEmptyValue(const std::string& Value, const std::string& DataType) const {
    const std::string v = Trim(Value);
    if (v.empty() || LowerCase(v) == "null") return "T";
    if (LowerCase(DataType) == "d") {
        const std::string sep(1, ShortDateFormat.DateSeparator);
        if (v == sep + "  " + sep) return "T";
    }
    return "F";
}

std::string TGeneralFunctions::GetNumber() {
    GlobalSerialNo = GlobalSerialNo + 1;
    return LeftPad(std::to_string(SesCount), 3, '0') + LeftPad(ShortestFixed(GlobalSerialNo), 5, '0');
}

double TGeneralFunctions::GenerateNumber() {
    // The number GetNumber's text reads as, worked out without the text where both parts are whole
    // numbers and the result is exact in a double (every dataset a session makes draws one).
    constexpr uint64_t kExact = 1ull << 53;
    const double next = GlobalSerialNo + 1;
    if (SesCount >= 0 && next >= 0 && next < 1e15 && next == std::floor(next)) {
        const auto serial = static_cast<uint64_t>(next);
        uint64_t scale = 100000;  // the serial number takes at least five digits
        while (scale <= serial) scale *= 10;
        const auto slot = static_cast<uint64_t>(SesCount);
        if (slot <= (kExact - 1 - serial) / scale) {
            GlobalSerialNo = next;
            return static_cast<double>(slot * scale + serial);
        }
    }
    const std::string text = GetNumber();
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

double TGeneralFunctions::Gen_id(const std::string& TableName, int Incr) {
    (void)TableName;
    (void)Incr;
    return GenerateNumber();
}
