#include "platform/CdsText.h"

#include <iconv.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Exception.h"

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

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

bool IsValidUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string UpperCase(const std::string& s) {
    std::string r = s;
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string LowerCase(const std::string& s) {
    std::string r = s;
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareText(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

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

std::string FloatToStr(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    bool neg = ex[0] == '-';
    ex.erase(0, 1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    return mant + "E" + (neg ? "-" : "") + ex;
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

double StrToFloat(const std::string& s) {
    double v;
    if (!ParsePacketFloat(Trim(s), v)) throw EConvertError("'" + s + "' is not a valid floating point value");
    return v;
}

int64_t StrToInt64(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    std::string t = s.substr(i);
    bool neg = false;
    size_t p = 0;
    if (p < t.size() && (t[p] == '-' || t[p] == '+')) neg = t[p++] == '-';
    int base = 10;
    if (p < t.size() && t[p] == '$') {
        base = 16;
        ++p;
    } else if (p + 1 < t.size() && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    uint64_t u = 0;
    auto r = std::from_chars(t.data() + p, t.data() + t.size(), u, base);
    if (p == t.size() || r.ec != std::errc() || r.ptr != t.data() + t.size() ||
        (base == 10 && u > (neg ? 9223372036854775808ull : 9223372036854775807ull)))
        throw EConvertError("'" + s + "' is not a valid integer value");
    return neg ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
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

std::string Utf16LeToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() / 2);
    size_t n = bytes.size() / 2;
    auto unit = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
            uint32_t l = unit(i + 1);
            if (l >= 0xDC00 && l < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

std::string Utf8ToUtf16Le(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > text.size()) len = 1;
        if (len == 1) {
            cp = c < 0x80 ? c : 0xFFFD;
        } else {
            cp = c & (0x7F >> len);
            for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string MemoBytesToText(const std::string& bytes) {
    if (IsValidUtf8(bytes)) return bytes;
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;
    std::string out(bytes.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
            // A byte the code page does not define: keep it as U+FFFD and go on.
            ++in;
            --inLeft;
            if (outLeft >= 3) {
                std::memcpy(o, "\xEF\xBF\xBD", 3);
                o += 3;
                outLeft -= 3;
            }
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace platform::cdstext
