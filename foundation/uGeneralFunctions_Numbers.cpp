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

// Rounds v to `places` decimals (a negative count rounds to a multiple of 10^-places) working on the
// digits of its shortest decimal text, so that 2.345 is treated as exactly 2.345.
double DecimalRound(double v, int places, RoundMode mode) {
    if (v == 0 || !std::isfinite(v)) return v;
    const bool negative = v < 0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const size_t e = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int exponent = std::stoi(sci.substr(e + 1));
    // value = digits * 10^scale
    const int scale = exponent - static_cast<int>(digits.size()) + 1;
    if (-scale <= places) return v;  // no more decimals than asked for
    const int drop = -scale - places;
    std::string kept, dropped;
    if (drop >= static_cast<int>(digits.size())) {
        dropped = std::string(static_cast<size_t>(drop) - digits.size(), '0') + digits;
    } else {
        kept = digits.substr(0, digits.size() - static_cast<size_t>(drop));
        dropped = digits.substr(digits.size() - static_cast<size_t>(drop));
    }
    bool up = false;
    if (mode != RoundMode::TowardZero) {
        const char first = dropped[0];
        const bool restZero = dropped.find_first_not_of('0', 1) == std::string::npos;
        if (first > '5' || (first == '5' && !restZero)) {
            up = true;
        } else if (first == '5') {
            if (mode == RoundMode::HalfUp)
                up = true;
            else
                up = !kept.empty() && ((kept.back() - '0') % 2 == 1);
        }
    }
    if (kept.empty()) kept = "0";
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[static_cast<size_t>(i)];
    }
    const std::string text = kept + "e" + std::to_string(-places);
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return negative ? -out : out;
}

}  // namespace

// Decimals of num's shortest text as the session counts them (the whole length when it has no separator).
static int DecimalsOfText(const TGeneralFunctions& gf, double num) {
    std::string text = ShortestFixed(num);
    const char processSep = DefaultFormatSettings().DecimalSeparator;
    if (processSep != '.')
        for (auto& c : text)
            if (c == '.') c = processSep;
    text = Trim(text);
    const size_t p = gf.LocDecimalSeparator.empty() ? std::string::npos : text.find(gf.LocDecimalSeparator);
    if (p == std::string::npos) return static_cast<int>(text.size());
    return static_cast<int>(text.size() - p - gf.LocDecimalSeparator.size());
}

double TGeneralFunctions::RealRound(double num, int d) const {
    const int n = DecimalsOfText(*this, num);
    if (num == 0) return 0;
    if (d > n) return num;
    if (num < 0) return RoundEx(num, d);
    return DecimalRound(num, d, RoundMode::HalfUp);
}

double TGeneralFunctions::PRound(double num, int d) const {
    const int n = DecimalsOfText(*this, num);
    if (num == 0) return 0;
    if (d > n) return num;
    return DecimalRound(num, d, num < 0 ? RoundMode::TowardZero : RoundMode::HalfUp);
}

double TGeneralFunctions::RoundEx(double AInput, int APlaces) const {
    return DecimalRound(AInput, APlaces, RoundMode::HalfEven);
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
