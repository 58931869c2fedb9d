// Session object: dates for each database kind, time keys, locale separators,
// time zone, time stamps and the completion of partly typed dates.
#include "foundation/uGeneralFunctions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/DbKinds.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Time text of the second, then the counter within that second, the slot, the
// priority when given and the site number.
std::string MakeTimeKey(TGeneralFunctions& gf, TDateTime now, const std::string* priority) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(now, y, m, d, h, n, s, ms);
    const std::string timeText =
        std::to_string(y) + TwoDigits(m) + TwoDigits(d) + TwoDigits(h) + TwoDigits(n) + TwoDigits(s);
    if (timeText == gf.lastnowstring)
        ++gf.nownum;
    else
        gf.nownum = 1;
    gf.lastnowstring = timeText;
    std::string key = timeText + gf.LeftPad(std::to_string(gf.nownum), 4, '0') +
                      gf.LeftPad(std::to_string(gf.SesCount), 4, '0');
    if (priority) key += gf.LeftPad(*priority, 3, '0');
    return key + gf.LeftPad(std::to_string(gf.SiteNo), gf.LenMaxSiteNo, '0');
}

}  // namespace

std::string TGeneralFunctions::ConvertDateTime(const std::string& kind, TDateTime Dt) const {
    const std::string dbtype = SqlDialect(kind);
    if (dbtype == "oracle") return "to_date(" + QuotedStr(DateTimeToStr(Dt)) + ",'dd-mm-yyyy hh24:mi:ss')";
    if (dbtype == "ms sql") {
        const std::string q = QuotedStr(DateTimeToStr(Dt));
        return "(CONVERT(VARCHAR(23), " + q + ", 103) + ' ' + CONVERT(VARCHAR(23)," + q + ", 108))";
    }
    if (dbtype == "mysql") return QuotedStr(FormatDateTime("yyyy/MM/dd hh:nn:ss", Dt));
    return QuotedStr(FormatDateTime("dd/mm/yyyy hh:nn:ss", Dt));
}

std::string TGeneralFunctions::ConvertToDBDateTime(const std::string& kind, TDateTime Dt) const {
    const std::string dbtype = SqlDialect(kind);
    const bool dateOnly = DateTimeToStr(Dt).size() <= 10;
    if (dbtype == "ms sql") return FormatDateTime(dateOnly ? "mm/dd/yyyy" : "mm/dd/yyyy hh:nn:ss", Dt);
    if (dbtype == "mysql") return FormatDateTime(dateOnly ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss", Dt);
    return FormatDateTime("dd/mm/yyyy hh:nn:ss", Dt);
}

std::string TGeneralFunctions::ToShortDateFormat(const std::string& kind, const std::string& MyDate) const {
    const std::string dbtype = SqlDialect(kind);
    enum Component { Day, Month, Year };
    Component order[3];
    if (dbtype == "oracle" || dbtype == "postgre") {
        order[0] = Day, order[1] = Month, order[2] = Year;
    } else if (dbtype == "ms sql") {
        order[0] = Month, order[1] = Day, order[2] = Year;
    } else if (dbtype == "mysql") {
        order[0] = Year, order[1] = Month, order[2] = Day;
    } else {
        return std::string();
    }
    int parts[3] = {0, 0, 0};
    auto convert = [&](Component which, const std::string& text) {
        if (which != Month) {
            parts[which] = StrToInt(text);
            return;
        }
        int m = 0;
        if (TryStrToInt(text, m)) {
            parts[Month] = m;
            return;
        }
        for (int i = 0; i < 12; ++i) {
            if (ShortDateFormat.ShortMonthNames[i] == text) {
                parts[Month] = i + 1;
                return;
            }
        }
        throw EConvertError("'" + text + "' is not a valid integer value");
    };
    int turn = 0;
    std::string part;
    bool ended = false;
    for (char c : MyDate) {
        if (c == '-' || c == '.' || c == '/') {
            convert(order[turn], part);
            part.clear();
            if (++turn == 3) {
                ended = true;
                break;
            }
        } else {
            part += c;
        }
    }
    if (!ended && !part.empty()) convert(order[turn], part);
    const TDateTime date = EncodeDate(parts[Year], parts[Month], parts[Day]);
    return FormatDateTime(ShortDateFormat.ShortDateFormat, date);
}

std::string TGeneralFunctions::TimeKeyAt(TDateTime now) {
    return MakeTimeKey(*this, now, nullptr);
}

std::string TGeneralFunctions::TimeKeyWithPriorityAt(TDateTime now, const std::string& sPriority) {
    return MakeTimeKey(*this, now, &sPriority);
}

std::string TGeneralFunctions::NowString() {
    return TimeKeyAt(Now());
}

std::string TGeneralFunctions::NowStringWithPriority(const std::string& sPriority) {
    return TimeKeyWithPriorityAt(Now(), sPriority);
}

TDateTime TGeneralFunctions::strtodtz(const std::string& s) const {
    if (Trim(s).empty()) return StrToDateTime(DummyDate);
    return StrToDateTime(s);
}

// ---------------------------------------------------------------- locale, time
// zone, stamps

void TGeneralFunctions::QopGetLocaleInfo() {
    const TFormatSettings& locale = LocaleFormatSettings();
    LocDecimalSeparator = std::string(1, locale.DecimalSeparator);
    LocThousandSeparator = std::string(1, locale.ThousandSeparator);
    if (!CurrencySeparator.empty() && CurrencySeparator != LocThousandSeparator) {
        TFormatSettings fs = locale;
        fs.ThousandSeparator = CurrencySeparator[0];
        fs.DecimalSeparator = CurrencySeparator == "." ? ',' : '.';
        LocThousandSeparator = CurrencySeparator;
        LocDecimalSeparator = std::string(1, fs.DecimalSeparator);
        // The session's own record always takes the separators; the process-wide one only outside a
        // service call, where the session is the program's only one.
        ShortDateFormat.ThousandSeparator = fs.ThousandSeparator;
        ShortDateFormat.DecimalSeparator = fs.DecimalSeparator;
        if (!IsService) DefaultFormatSettings() = fs;
    }
}

// The machine's bias now (not at Value), as the conversions have always applied
// it.
TDateTime TGeneralFunctions::LocaleToGMT(TDateTime Value) const {
    return Value + LocalTimeBias(Now()) / 1440.0;
}

TDateTime TGeneralFunctions::GMTToLocale(TDateTime Value) const {
    return Value - LocalTimeBias(Now()) / 1440.0;
}

std::string DateTimeStampOf(TDateTime dt) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(dt, y, m, d, h, n, s, ms);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", y, m, d, h, n, s, ms);
    return buf;
}

std::string TGeneralFunctions::GetDateTimeStampString() const {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm lt{};
    localtime_r(&t, &lt);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", lt.tm_year + 1900, lt.tm_mon + 1,
                  lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, ms);
    return buf;
}

std::string TGeneralFunctions::ConvertTimestampToDateTime(const std::string& timestamp) const {
    const int year = StrToInt(Copy(timestamp, 1, 4));
    const int month = StrToInt(Copy(timestamp, 5, 2));
    const int day = StrToInt(Copy(timestamp, 7, 2));
    const int hour = StrToInt(Copy(timestamp, 9, 2));
    const int minute = StrToInt(Copy(timestamp, 11, 2));
    const int second = StrToInt(Copy(timestamp, 13, 2));
    const int msec = StrToInt(Copy(timestamp, 15, 3));
    char buf[96];
    std::snprintf(buf, sizeof buf, "%4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d", year, month, day, hour, minute,
                  second);
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time))
        return buf;
    return FormatDateTime(ShortDateFormat.ShortDateFormat, date) + " " +
           FormatDateTime(ShortDateFormat.LongTimeFormat, time);
}

TDateTime TGeneralFunctions::GetAutoFilledDate(const std::string& ADate) {
    return GetAutoFilledDate(ADate, Date());
}

TDateTime TGeneralFunctions::GetAutoFilledDate(const std::string& ADate, TDateTime today) {
    TDateTime parsed = 0;
    if (TryStrToDate(ADate, parsed)) return parsed;
    const char sep = ShortDateFormat.DateSeparator;
    const std::string fmt = LowerCase(ShortDateFormat.ShortDateFormat);
    DayLen = static_cast<int>(GetNthString(fmt, 1, sep).size());
    MonLen = static_cast<int>(GetNthString(fmt, 2, sep).size());
    YearLen = static_cast<int>(GetNthString(fmt, 3, sep).size());

    std::string text = ADate;
    if (text.empty() || text.back() != sep) text += sep;
    std::string normal, part;
    for (char c : text) {
        if (c == ' ') continue;
        if (c >= '0' && c <= '9') {
            part += c;
            continue;
        }
        const int len = static_cast<int>(part.size());
        if (part.empty())
            part = std::string(static_cast<size_t>(std::max(DayLen, 0)), 'X');
        else if (len < DayLen)
            part = LeftPad(part, DayLen, '0');
        else if (len > DayLen && len < DayLen + MonLen)
            part = LeftPad(part, YearLen, '0');
        normal += sep;
        normal += part;
        part.clear();
    }
    if (!normal.empty()) normal.erase(0, 1);

    int todayYear, todayMonth, todayDay;
    DecodeDate(today, todayYear, todayMonth, todayDay);
    std::string dayText = GetNthString(normal, 1, sep);
    std::string monthText = GetNthString(normal, 2, sep);
    std::string yearText = GetNthString(normal, 3, sep);
    if (yearText.size() == 2 && YearLen == 4) yearText = Copy(std::to_string(todayYear), 1, 2) + yearText;

    int day, month, year;
    if (!TryStrToInt(dayText, day)) day = todayDay;
    if (!TryStrToInt(monthText, month)) month = todayMonth;
    if (!TryStrToInt(yearText, year)) year = todayYear;
    if (month > 12) month = todayMonth;
    if (month >= 1 && year >= 1 && year <= 9999 && day > DaysInAMonth(year, month)) day = todayDay;
    return EncodeDate(year, month, day);
}

// A date-time text with its digits swapped for letters; nothing depends on the
// table.
std::string TGeneralFunctions::EncryptString(TDateTime datetime) const {
    static const char kDigits[] = "QWERTYUIOP";
    std::string text = DateTimeToStr(datetime);
    for (char& c : text) {
        if (c >= '0' && c <= '9')
            c = kDigits[c - '0'];
        else if (c == ' ')
            c = '~';
    }
    return text;
}
