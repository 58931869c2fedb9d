#include "platform/CdsText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Strings.h"

namespace platform::cdstext {

namespace {

constexpr int64_t kUnixToSerial = 25569;  // days from 1899-12-30 to 1970-01-01
constexpr int64_t kMsPerDay = 86400000;

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int y, int m) {
    static const int k[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : k[m - 1];
}

}  // namespace

bool TryEncodeDate(int y, int m, int d, TDateTime& v) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) return false;
    v = static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) +
                            kUnixToSerial);
    return true;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& v) {
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
    v = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / kMsPerDay;
    return true;
}

void DecodeDateTime(TDateTime v, int& y, int& m, int& d, int& h, int& n, int& s, int& ms) {
    double day = std::trunc(v);
    int64_t t = std::llround(std::fabs(v - day) * kMsPerDay);
    if (t >= kMsPerDay) t = kMsPerDay - 1;
    CivilFromDays(static_cast<int64_t>(day) - kUnixToSerial, y, m, d);
    h = static_cast<int>(t / 3600000);
    n = static_cast<int>(t / 60000 % 60);
    s = static_cast<int>(t / 1000 % 60);
    ms = static_cast<int>(t % 1000);
}

bool ParsePacketFloat(const std::string& s, double& v) {
    if (s.empty()) return false;
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

std::string DateToStr(TDateTime v) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(v, y, m, d, h, n, s, ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
    return buf;
}

std::string TimeToStr(TDateTime v) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(v, y, m, d, h, n, s, ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, n, s);
    return buf;
}

std::string DateTimeToStr(TDateTime v) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(v, y, m, d, h, n, s, ms);
    if (h == 0 && n == 0 && s == 0 && ms == 0) return DateToStr(v);
    return DateToStr(v) + " " + TimeToStr(v);
}

TDateTime StrToDateTime(const std::string& text) {
    auto fail = [&]() -> TDateTime { throw EConvertError("'" + text + "' is not a valid date and time"); };
    std::string s = Trim(text);
    size_t p = 0;
    auto num = [&](int& v) {
        size_t b = p;
        v = 0;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])) && p - b < 4)
            v = v * 10 + (s[p++] - '0');
        return p > b;
    };
    int d, m, y;
    if (!num(d) || p >= s.size() || s[p++] != '/' || !num(m) || p >= s.size() || s[p++] != '/') return fail();
    size_t yb = p;
    if (!num(y)) return fail();
    if (p - yb <= 2) y += y < 50 ? 2000 : 1900;
    TDateTime date, time = 0;
    if (!TryEncodeDate(y, m, d, date)) return fail();
    while (p < s.size() && s[p] == ' ') ++p;
    if (p < s.size()) {
        int h, n = 0, sec = 0, ms = 0;
        if (!num(h)) return fail();
        if (p < s.size() && s[p] == ':') {
            ++p;
            if (!num(n)) return fail();
            if (p < s.size() && s[p] == ':') {
                ++p;
                if (!num(sec)) return fail();
                if (p < s.size() && (s[p] == '.' || s[p] == ':')) {
                    ++p;
                    if (!num(ms)) return fail();
                }
            }
        }
        while (p < s.size() && s[p] == ' ') ++p;
        std::string rest = UpperCase(s.substr(p));
        if (rest == "PM" || rest == "AM") {
            if (h < 1 || h > 12) return fail();
            if (rest == "PM" && h < 12) h += 12;
            if (rest == "AM" && h == 12) h = 0;
        } else if (!rest.empty()) {
            return fail();
        }
        if (!TryEncodeTime(h, n, sec, ms, time)) return fail();
    }
    return date < 0 ? date - time : date + time;
}

int64_t RoundHalfEven(double v) {
    return static_cast<int64_t>(std::nearbyint(v));
}

std::string MemoBytesToText(const std::string& bytes) {
    return IsValidUtf8(bytes) ? bytes : AnsiToUtf8(bytes);
}

}  // namespace platform::cdstext
