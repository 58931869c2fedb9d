/*
 * Exercises the date and time functions, whose value is a double that counts days and holds the
 * time of day in its fraction. A typical test encodes a moment, runs one operation and compares
 * the text or, through ExpectMoment, the decoded parts. Refusals are compared by message through
 * ConvertErrorOf. The formatting tests also write the same moment by several routes and require
 * equal texts, so a quicker route cannot drift from the general one. The time zone test changes
 * the TZ variable of the process and puts it back before it ends.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include "platform/DateTimeParts.h"
#include "platform/Exception.h"

using namespace platform;

namespace {

// Runs f and hands back the message of an EConvertError. Any other exception passes through and
// fails the test, while a call that throws nothing yields a text that equals no expected message,
// so a missing refusal shows up in the comparison.
std::string ConvertErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EConvertError& e) {
        return e.what();
    }
    return "(no error)";
}

// The parts stand in the order in which DecodeDateTime fills them, with m for the month and n for
// the minute, so {2024, 1, 5, 14, 7, 9, 45} reads as 5 January 2024, 14:07:09.045.
struct YMDHNSZ {
    int y, m, d, h, n, s, z;
};

YMDHNSZ Parts(TDateTime v) {
    YMDHNSZ p{};
    DecodeDateTime(v, p.y, p.m, p.d, p.h, p.n, p.s, p.z);
    return p;
}

// Comparing decoded parts instead of doubles lets a tiny rounding difference in the fraction pass
// as long as it decodes to the same millisecond. EXPECT rather than ASSERT reports all wrong parts
// in one run; context names the case in a table.
void ExpectMoment(TDateTime v, const YMDHNSZ& want, const std::string& context = "") {
    const YMDHNSZ p = Parts(v);
    EXPECT_EQ(p.y, want.y) << context;
    EXPECT_EQ(p.m, want.m) << context;
    EXPECT_EQ(p.d, want.d) << context;
    EXPECT_EQ(p.h, want.h) << context;
    EXPECT_EQ(p.n, want.n) << context;
    EXPECT_EQ(p.s, want.s) << context;
    EXPECT_EQ(p.z, want.z) << context;
}

// Friday 5 January 2024, 14:07:09.045.
const TDateTime kSample = EncodeDateTime(2024, 1, 5, 14, 7, 9, 45);

}  // namespace

TEST(DateTime, SerialsCountDaysFrom30December1899) {
    const struct {
        int y, m, d;
        double serial;
    } cases[] = {
        {1899, 12, 30, 0},     {1899, 12, 31, 1},       {1900, 1, 1, 2},      {1899, 12, 29, -1},
        {2023, 12, 31, 45291}, {2024, 1, 1, 45292},     {2024, 2, 29, 45351}, {2000, 3, 1, 36586},
        {1, 1, 1, -693593},    {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        // Whole day numbers of this size are exact in a double, so plain equality is right here
        // and no tolerance is needed. Each row is checked in both directions.
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
    // Adding two serials as numbers, as formulas do.
    EXPECT_EQ(EncodeDate(2024, 1, 1) + EncodeDate(2023, 12, 31), 90583);
}

TEST(DateTime, EncodeRefusesInvalidParts) {
    // The leap rule is tested from both sides: 1900 divides by 100 but not by 400, so its 29
    // February is refused, while 2000 divides by 400 and is accepted at the end of this test.
    const int dates[][3] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {0, 1, 1},
                            {10000, 1, 1}, {2024, 4, 31}, {2024, 1, 0}, {1900, 2, 29}};
    for (const auto& d : dates) {
        // A value no case could produce by accident, to show that a refused date leaves the output
        // variable untouched.
        TDateTime v = -99;
        EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], v));
        EXPECT_EQ(v, -99);
        EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(d[0], d[1], d[2]); }), "Invalid argument to date encode");
    }
    const int times[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : times) {
        TDateTime v;
        EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], v));
        EXPECT_EQ(ConvertErrorOf([&] { EncodeTime(t[0], t[1], t[2], t[3]); }),
                  "Invalid argument to time encode");
    }
    TDateTime leapDay;
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, leapDay));
}

TEST(DateTime, TimeOfDayIsTheFraction) {
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 1, 1, 18, 0, 0, 0), 45292.75);
    // Before the zero day the time is a positive part below the negative day.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    // The sign belongs to the day alone. The whole part -1 gives 29 December and the size of the
    // fraction, 0.25, gives 06:00. Plain addition of day and time would give -1 + 0.25 = -0.75,
    // which reads as 18:00 on the zero day.
    ExpectMoment(-1.25, {1899, 12, 29, 6, 0, 0, 0});
    ExpectMoment(kSample, {2024, 1, 5, 14, 7, 9, 45});
    // The last millisecond of a day must stay in that day. The value tested after it is only about
    // 9 microseconds short of midnight, nearer to the next day than to 23:59:59.999.
    ExpectMoment(EncodeDateTime(2024, 1, 5, 23, 59, 59, 999), {2024, 1, 5, 23, 59, 59, 999});
    // A time that rounds up to midnight belongs to the next day.
    ExpectMoment(45291.9999999999, {2024, 1, 1, 0, 0, 0, 0});
}

TEST(DateTime, ValuesWithoutADateAreRefused) {
    // NaN compares false with every bound, so a range check has to be written to catch it; it
    // therefore stands beside the infinities and a finite number far outside the calendar.
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
        EXPECT_THROW(FormatDateTime("dd/mm/yyyy", v), EConvertError);
        EXPECT_THROW(IncDay(v), EConvertError);
    }
}

TEST(DateTime, CalendarHelpers) {
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2023, 2), 28);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    EXPECT_EQ(DaysInAMonth(2023, 4), 30);
    EXPECT_EQ(DaysInAMonth(2023, 12), 31);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(2100));
    // DayOfWeek runs from Sunday as 1 to Saturday as 7, DayOfTheWeek from Monday as 1 to Sunday as
    // 7. The same Monday therefore gives 2 here and 1 on the next line.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 15)), 2);  // Monday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 1, 15)), 1);
    EXPECT_EQ(DayOfWeek(0), 7);  // Saturday
    // This Sunday has the serial -6. In C++ the remainder of a negative number is not positive, so
    // days before the zero day need a wrap of their own.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 1, 14)), 7);
    EXPECT_EQ(DateOf(kSample), EncodeDate(2024, 1, 5));
    EXPECT_DOUBLE_EQ(TimeOf(kSample), EncodeTime(14, 7, 9, 45));
    // The day is cut towards zero, not rounded down: floor would give -2 for -1.25 and move the
    // moment to the day before.
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
}

TEST(DateTime, Increments) {
    // The day is capped at the length of the target month and the time is kept: 31 January plus
    // one month becomes 29 February in the leap year 2024.
    ExpectMoment(IncMonth(EncodeDateTime(2024, 1, 31, 10, 0, 0, 0)), {2024, 2, 29, 10, 0, 0, 0});
    ExpectMoment(IncMonth(EncodeDate(2024, 3, 31), -1), {2024, 2, 29, 0, 0, 0, 0});
    ExpectMoment(IncMonth(EncodeDate(2024, 11, 15), 3), {2025, 2, 15, 0, 0, 0, 0});
    // More than twelve months back must cross two year ends: twelve months lead to January 2023
    // and the thirteenth to December 2022.
    ExpectMoment(IncMonth(EncodeDate(2024, 1, 15), -13), {2022, 12, 15, 0, 0, 0, 0});
    ExpectMoment(IncYear(EncodeDate(2024, 2, 29)), {2025, 2, 28, 0, 0, 0, 0});
    ExpectMoment(IncDay(kSample, 30), {2024, 2, 4, 14, 7, 9, 45});
    ExpectMoment(IncSecond(EncodeDateTime(2024, 12, 31, 23, 59, 59, 0)), {2025, 1, 1, 0, 0, 0, 0});
    ExpectMoment(IncMinute(kSample, -8), {2024, 1, 5, 13, 59, 9, 45});
    ExpectMoment(IncHour(kSample, 10), {2024, 1, 6, 0, 7, 9, 45});
    // 45 + 955 makes exactly 1000 milliseconds, which must carry into the second and leave 0.
    ExpectMoment(IncMilliSecond(kSample, 955), {2024, 1, 5, 14, 7, 10, 0});
    // Across the zero day, in both directions.
    ExpectMoment(IncHour(EncodeDateTime(1899, 12, 29, 23, 0, 0, 0)), {1899, 12, 30, 0, 0, 0, 0});
    // Subtracting 1/24 from 0 would give about -0.0417, which reads as 01:00 on the zero day. The
    // right value is day -1 with the fraction 23/24, about -1.9583.
    ExpectMoment(IncHour(0, -1), {1899, 12, 29, 23, 0, 0, 0});
    // Before the zero day the number falls while the clock advances within a day: 06:00 is -1.25
    // and 07:00 is about -1.2917.
    ExpectMoment(IncMinute(-1.25, 60), {1899, 12, 29, 7, 0, 0, 0});
    // Many small steps do not drift.
    TDateTime t = EncodeDate(2024, 1, 1);
    // One second is 1/86400 of a day, which has no exact binary form. An error left in each step
    // would add up over a whole day of steps, and the final midnight would be missed.
    for (int i = 0; i < 86400; ++i) t = IncSecond(t);
    ExpectMoment(t, {2024, 1, 2, 0, 0, 0, 0});
}

TEST(DateTime, Spans) {
    const TDateTime a = EncodeDateTime(2024, 1, 2, 10, 0, 0, 0);
    const TDateTime b = EncodeDateTime(2024, 1, 1, 11, 0, 0, 0);
    // The two moments lie 23 hours apart, so no full day has passed although their dates differ.
    // Spans count whole elapsed units, and the order of the arguments does not matter.
    EXPECT_EQ(DaysBetween(a, b), 0);
    EXPECT_EQ(DaysBetween(b, a), 0);
    EXPECT_EQ(HoursBetween(a, b), 23);
    EXPECT_EQ(MinutesBetween(a, b), 1380);
    EXPECT_EQ(MinutesBetween(b, a), 1380);
    EXPECT_EQ(SecondsBetween(a, IncSecond(a, -59)), 59);
    EXPECT_EQ(DaysBetween(EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 1)), 29);
    EXPECT_EQ(DaysBetween(EncodeDate(1899, 12, 29), EncodeDate(1899, 12, 31)), 2);
    // One minute and 59.999 seconds count as 1: the remainder is dropped, not rounded.
    EXPECT_EQ(MinutesBetween(EncodeDateTime(2024, 1, 1, 0, 1, 59, 999), EncodeDate(2024, 1, 1)), 1);
}

TEST(DateTime, NowIsLocalTimeWithMilliseconds) {
    const time_t before = time(nullptr);
    const TDateTime now = Now();
    tm local{};
    localtime_r(&before, &local);
    const TDateTime expected = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                              local.tm_hour, local.tm_min, local.tm_sec, 0);
    // The expected moment was read first and has its milliseconds cut off, so Now may be almost a
    // second ahead before any running time is added. The limit of 2000 leaves room for both.
    EXPECT_LE(MilliSecondsBetween(now, expected), 2000);
    EXPECT_EQ(Date(), DateOf(Now()));
}

TEST(DateTime, TimeZoneBias) {
    const char* old = getenv("TZ");
    // The text is copied because the setenv call below may invalidate what getenv returned.
    // Afterwards the pointer serves only as a flag, which keeps a TZ that was set but empty apart
    // from one that was not set.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library read the changed TZ; it is called again after the variable is restored,
    // so that later tests see the earlier zone.
    tzset();
    // The bias is the number of minutes to add to local time to get universal time. Berlin is one
    // hour ahead in winter, hence -60, and two hours ahead in summer, hence -120.
    EXPECT_EQ(LocalTimeBias(EncodeDateTime(2024, 1, 15, 12, 0, 0, 0)), -60);
    EXPECT_EQ(LocalTimeBias(EncodeDateTime(2024, 7, 15, 12, 0, 0, 0)), -120);
    // 01:30 in July minus two hours falls on the evening before, so the date has to change
    // together with the time.
    ExpectMoment(LocalToUniversal(EncodeDateTime(2024, 7, 15, 1, 30, 0, 0)), {2024, 7, 14, 23, 30, 0, 0});
    ExpectMoment(UniversalToLocal(EncodeDateTime(2024, 1, 15, 23, 30, 0, 0)), {2024, 1, 16, 0, 30, 0, 0});
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DateTime, FormatDateTimeTokens) {
    // The letter m depends on what stands before it. After an hour, with only a separator or a
    // blank between, it is the minute: "hh mm" gives "14 07". Other text between them makes it the
    // month again: "hh x mm" gives "14 x 01". A twelve-hour marker acts backwards on the hour, so
    // "h:nn am/pm" starts with 2, not 14. An empty format writes the same as "c", and a quote left
    // open runs to the end.
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"dd/mm/yyyy hh:nn:ss", "05/01/2024 14:07:09"},
        {"yyyy-mm-dd hh:mm:ss", "2024-01-05 14:07:09"},
        {"yyyy/MM/dd hh:nn:ss", "2024/01/05 14:07:09"},
        {"mm/dd/yyyy", "01/05/2024"},
        {"HH:MM", "14:07"},
        {"hh mm", "14 07"},
        {"h:m", "14:7"},
        {"hh x mm", "14 x 01"},
        {"d/m/yy", "5/1/24"},
        {"dd-mmm-yyyy", "05-Jan-2024"},
        {"mmmm yyyy", "January 2024"},
        {"mmm yyyy", "Jan 2024"},
        {"MMMMM", "January"},
        {"ddd dddd", "Fri Friday"},
        {"aaa aaaa", "Fri Friday"},
        {"ddddd", "05/01/2024"},
        {"dddddd", "05 January 2024"},
        {"yyyy_mm_dd_hh_nn_ss", "2024_01_05_14_07_09"},
        {"yyyymmdd", "20240105"},
        {"yymmdd", "240105"},
        {"yyyymmddhhnnsszzz", "20240105140709045"},
        {"dd/mm/yyyy hh:mm:ss:zzz AM/PM", "05/01/2024 02:07:09:045 PM"},
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn a/p", "2:07 p"},
        {"h:nn A/P", "2:07 P"},
        {"h:nn ampm", "2:07 PM"},
        {"h:nn am", "14:07 a1"},  // "am" alone is no marker: "a" is copied, "m" is the month
        {"z zzz", "45 045"},
        {"s ss n nn", "9 09 7 07"},
        {"'Date:' dd", "Date: 05"},
        {"\"hh:nn\" hh", "hh:nn 14"},
        {"'unclosed dd", "unclosed dd"},
        {"c", "05/01/2024 14:07:09"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"", "05/01/2024 14:07:09"},
        {"dd.mm.yyyy", "05.01.2024"},
    };
    // the same texts from the parts of the moment
    const TDateTimeParts parts{2024, 1, 5, 14, 7, 9, 45};
    // One string serves all cases, so the function has to replace what it holds; appending would
    // fail from the second case on.
    std::string fromParts;
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(c.format, kSample), c.text) << c.format;
        FormatDateTimePartsTo(fromParts, c.format, parts, kSample, DefaultFormatSettings());
        EXPECT_EQ(fromParts, c.text) << c.format;
    }
}

TEST(DateTime, FormatDateTimeTwelveHourClockAndSeparators) {
    // Hour 0 and hour 12 are both written as 12 on the twelve-hour clock, and only the marker
    // tells them apart.
    EXPECT_EQ(FormatDateTime("h:nn AM/PM", EncodeTime(0, 30, 0, 0)), "12:30 AM");
    EXPECT_EQ(FormatDateTime("h:nn AM/PM", EncodeTime(12, 0, 0, 0)), "12:00 PM");
    EXPECT_EQ(FormatDateTime("hh:nn AM/PM", EncodeTime(11, 59, 0, 0)), "11:59 AM");
    EXPECT_EQ(FormatDateTime("yyyy", EncodeDate(5, 3, 1)), "0005");
    EXPECT_EQ(FormatDateTime("yy", EncodeDate(2005, 3, 1)), "05");

    TFormatSettings fs;
    fs.DateSeparator = '-';
    fs.TimeSeparator = '.';
    fs.TimeAMString = "vorm.";
    fs.TimePMString = "nachm.";
    fs.LongMonthNames[0] = "Januar";
    // The slash and the colon in a format stand for the separators of the settings and are not
    // copied as they are.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", kSample, fs), "05-01-2024 14.07");
    EXPECT_EQ(FormatDateTime("c", kSample, fs), "05-01-2024 14.07.09");
    // "ampm" takes its text from the settings, while "am/pm" in a format is written as spelled
    // there. Both switch the hour to the twelve-hour clock, so 14 becomes 2.
    EXPECT_EQ(FormatDateTime("h ampm", kSample, fs), "2 nachm.");
    EXPECT_EQ(FormatDateTime("d mmmm", kSample, fs), "5 Januar");
}

// Formats of fixed-width parts (written from a layout) over many moments, against the parts printed
// with printf; midnight under "c", years outside four digits and separators the settings leave out.
TEST(DateTime, FixedWidthFormatsOverManyMoments) {
    TFormatSettings fs;
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.DateSeparator = '-';
    fs.TimeSeparator = '.';
    char want[96];
    for (int k = 0; k < 3000; ++k) {
        // No multiplier shares a factor with its modulus, so the parts spread well and no year
        // repeats within the 3000 rounds. The day stays at 28 or below to exist in every month.
        // For k = 1 this gives 2 February 9819, 13:17:29.037.
        const int y = 1900 + (k * 7919) % 8100, m = 1 + k % 12, d = 1 + k % 28;  // serials above 0
        const int h = (k * 13) % 24, n = (k * 17) % 60, sec = (k * 29) % 60, ms = (k * 37) % 1000;
        // Adding the time to the day is right only because the serials are positive; before the
        // zero day the time would have to be subtracted.
        const TDateTime v = EncodeDate(y, m, d) + EncodeTime(h, n, sec, ms);
        const TDateTimeParts parts{y, m, d, h, n, sec, ms};
        std::snprintf(want, sizeof want, "%02d-%02d-%04d %02d.%02d.%02d.%03d", d, m, y, h, n, sec, ms);
        EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", v, fs), want);
        std::snprintf(want, sizeof want, "%04d%02d%02d %02d", y, m, d, h % 12 == 0 ? 12 : h % 12);
        // Eight digits of the date, a blank and two digits of the hour make 11 characters; the cut
        // drops the marker, which the printed text does not have.
        EXPECT_EQ(FormatDateTime("yyyymmdd hh am/pm", v, fs).substr(0, 11), want);
        std::string fromParts;
        FormatDateTimePartsTo(fromParts, "c", parts, v, fs);
        std::snprintf(want, sizeof want, "%02d-%02d-%04d %02d.%02d.%02d", d, m, y, h, n, sec);
        // Under "c" the time is left out only if all four clock parts are zero, and then the first
        // 10 characters, the date, are expected. In this loop that happens for k = 0 alone, since
        // the four remainders are next zero together at 3000.
        EXPECT_EQ(fromParts, h == 0 && n == 0 && sec == 0 && ms == 0 ? std::string(want, 10) : want);
    }
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 2, 29), fs), "29-02-2024");
    EXPECT_EQ(FormatDateTime("yy/mm/dd", EncodeDate(2009, 7, 4), fs), "09-07-04");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", EncodeDate(999, 3, 1), fs), "01-03-0999 00.00");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", EncodeDate(1, 3, 1), fs), "01-03-0001");
    // A zero separator is written as nothing. A null character in the result would make the string
    // longer than the expected text and fail the comparison.
    fs.DateSeparator = '\0';
    fs.TimeSeparator = '\0';
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", kSample, fs), "05012024 140709");
}

TEST(DateTime, LongFormatsAreWrittenWhole) {
    // texts and numbers well past any short buffer, a quoted text longer than it, long settings names
    const std::string quoted(300, 'q');
    std::string format, expected;
    for (int k = 0; k < 40; ++k) {
        format += "dd/mm/yyyy hh:nn:ss.zzz ";
        expected += "05/01/2024 14:07:09.045 ";
    }
    format += "'" + quoted + "' mmmm";
    expected += quoted + " January";
    // The loop adds 40 times 24 characters, the quoted text 300 and " January" 8, so the result is
    // 1268 characters long.
    EXPECT_EQ(FormatDateTime(format, kSample), expected);
    TFormatSettings fs;
    fs.LongMonthNames[0] = std::string(200, 'j');
    EXPECT_EQ(FormatDateTime("d mmmm yyyy mmmm", kSample, fs),
              "5 " + fs.LongMonthNames[0] + " 2024 " + fs.LongMonthNames[0]);
    EXPECT_EQ(FormatDateTime("yyyy", EncodeDate(9999, 12, 31)), "9999");
}

TEST(DateTime, DateTimeToStrLeavesTheTimeOutAtMidnight) {
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 1, 15)), "15/01/2024");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 1, 15, 0, 0, 1, 0)), "15/01/2024 00:00:01");
    // The time is judged by the value, not by the text it gives: one millisecond past midnight is
    // written as 00:00:00 because it is not midnight.
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 1, 15, 0, 0, 0, 1)), "15/01/2024 00:00:00");
    EXPECT_EQ(DateTimeToStr(0), "30/12/1899");
    EXPECT_EQ(DateTimeToStr(EncodeDate(1900, 1, 1)), "01/01/1900");
    EXPECT_EQ(DateToStr(kSample), "05/01/2024");
    EXPECT_EQ(TimeToStr(kSample), "14:07:09");
    EXPECT_EQ(TimeToStr(EncodeDate(2024, 1, 15)), "00:00:00");
}

// The steps of a format are kept per thread; a change of the settings' formats or separators is seen
// by the next call, and text after a "c" stays when the time is left out.
TEST(DateTime, FormatsFollowChangedSettings) {
    TFormatSettings fs = FixedFormatSettings();
    const TDateTime t = EncodeDateTime(2024, 1, 5, 14, 7, 9, 0), midnight = EncodeDate(2024, 1, 5);
    EXPECT_EQ(DateTimeToStr(t, fs), "05/01/2024 14:07:09");
    // The same settings object is changed in place between the calls, so steps remembered by its
    // address or by the format text alone would give the old result here.
    fs.ShortDateFormat = "yyyy/mm/dd";
    EXPECT_EQ(DateTimeToStr(t, fs), "2024/01/05 14:07:09");
    fs.LongTimeFormat = "hh:nn";
    fs.DateSeparator = '-';
    EXPECT_EQ(DateTimeToStr(t, fs), "2024-01-05 14:07");
    EXPECT_EQ(FormatDateTime("c' end'", midnight, fs), "2024-01-05 end");
    EXPECT_EQ(FormatDateTime("c' end'", t, fs), "2024-01-05 14:07 end");
    EXPECT_EQ(FormatDateTime("c!", midnight, fs), "2024-01-05!");
    // The earlier content is longer than the result, so a tail left behind would be seen.
    std::string out = "a longer text left from before";
    FormatDateTimeTo(out, kDateFormat, t, fs);
    EXPECT_EQ(out, "2024-01-05");
    EXPECT_EQ(DateTimeToStr(t), "05/01/2024 14:07:09");  // the process settings' own steps
}

TEST(DateTime, StrToDateFollowsTheShortDateFormat) {
    TFormatSettings mdy;
    mdy.ShortDateFormat = "mm/dd/yyyy";
    TFormatSettings ymd;
    ymd.ShortDateFormat = "yyyy-mm-dd";
    ymd.DateSeparator = '-';
    const TFormatSettings dmy;
    // The digits typed decide how a short year is read: "0024" means the year 24, while "24" is
    // placed in a century and becomes 2024. Blanks are accepted around the text and around the
    // separators.
    const struct {
        const char* text;
        const TFormatSettings* fs;
        int y, m, d;
    } cases[] = {
        {"15/01/2024", &dmy, 2024, 1, 15}, {" 15/01/2024 ", &dmy, 2024, 1, 15},
        {"5/1/2024", &dmy, 2024, 1, 5},    {"15 / 01 / 2024", &dmy, 2024, 1, 15},
        {"01/15/2024", &mdy, 2024, 1, 15}, {"2024-01-15", &ymd, 2024, 1, 15},
        {"29/02/2024", &dmy, 2024, 2, 29}, {"30/12/1899", &dmy, 1899, 12, 30},
        {"01/01/0024", &dmy, 24, 1, 1},    {"15/01/24", &dmy, 2024, 1, 15},
    };
    for (const auto& c : cases) {
        TDateTime v;
        // ASSERT ends the test on a refusal, since v would then have no value to compare.
        ASSERT_TRUE(TryStrToDate(c.text, v, *c.fs)) << c.text;
        EXPECT_EQ(v, EncodeDate(c.y, c.m, c.d)) << c.text;
    }
    // Year left out: the current year.
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    EXPECT_EQ(StrToDate("15/01"), EncodeDate(y, 1, 15));
    EXPECT_EQ(StrToDate("01/15", mdy), EncodeDate(y, 1, 15));
    // Window 0: two-digit years in the current century.
    TFormatSettings noWindow;
    noWindow.TwoDigitYearCenturyWindow = 0;
    // Dividing and multiplying by 100 as integers keeps only the century: in 2024 this is 2000 +
    // 99, so "99" is read as 2099 and not as 1999.
    EXPECT_EQ(StrToDate("15/01/99", noWindow), EncodeDate(y / 100 * 100 + 99, 1, 15));
}

TEST(DateTime, DatesThatGiveTheirYearReadAsStrToDateReadsThem) {
    // A date whose year has three digits or more reads the same on any day; the others take their year
    // or century from today's and are left to StrToDate.
    const TFormatSettings dmy;
    const struct {
        const char* text;
        bool ofItsYear;
    } cases[] = {{"15/01/2024", true},
                 {" 15/01/2024 ", true},
                 {"5/1/2024", true},
                 {"01/01/0124", true},
                 {"15/01/24", false},
                 {"15/01/9", false},
                 {"15/01", false},
                 {"31/02/2024", false},
                 {"15/01/2024 10:00", false},
                 {"", false},
                 {"x", false}};
    for (const auto& c : cases) {
        TDateTime v = -1, expected = -1;
        // False does not mean that the text is no date. "15/01/24" is declined here because its
        // century depends on today, yet StrToDate reads it; "31/02/2024" is declined because no
        // such day exists.
        EXPECT_EQ(TryStrToDateOfItsYear(c.text, v, dmy), c.ofItsYear) << c.text;
        if (c.ofItsYear) {
            ASSERT_TRUE(TryStrToDate(c.text, expected, dmy)) << c.text;
            EXPECT_EQ(v, expected) << c.text;
        }
    }
}

TEST(DateTime, StrToDateRefusesWithTheOriginalText) {
    TFormatSettings mdy;
    mdy.ShortDateFormat = "mm/dd/yyyy";
    for (const char* text : {"", "abc", "15/01/2024 10:00", "15-01-2024", "31/02/2024", "15/13/2024",
                             "2024/01/15", "15/01/2024x", "15/", "/01/2024", "00/01/2024"}) {
        TDateTime v = -5;
        EXPECT_FALSE(TryStrToDate(text, v)) << text;
        EXPECT_EQ(v, -5);
        EXPECT_EQ(ConvertErrorOf([&] { StrToDate(text); }),
                  std::string("'") + text + "' is not a valid date");
    }
    // A month of 15 is refused under month-first settings; day and month are not swapped to rescue
    // the text.
    EXPECT_EQ(ConvertErrorOf([&] { StrToDate("15/01/2024", mdy); }), "'15/01/2024' is not a valid date");
}

TEST(DateTime, StrToDateTimeWithOptionalTime) {
    const struct {
        const char* text;
        YMDHNSZ want;
    } cases[] = {
        {"15/01/2024 10:30", {2024, 1, 15, 10, 30, 0, 0}},
        {"15/01/2024 10:30:15", {2024, 1, 15, 10, 30, 15, 0}},
        {"15/01/2024 10:30:15.250", {2024, 1, 15, 10, 30, 15, 250}},
        {"15/01/2024 02:30 PM", {2024, 1, 15, 14, 30, 0, 0}},
        {"15/01/2024 2:30:00 pm", {2024, 1, 15, 14, 30, 0, 0}},
        {"15/01/2024 12:00 AM", {2024, 1, 15, 0, 0, 0, 0}},
        {"15/01/2024 12:05 PM", {2024, 1, 15, 12, 5, 0, 0}},
        {"15/01/2024 AM 9:00", {2024, 1, 15, 9, 0, 0, 0}},
        {"15/01/2024", {2024, 1, 15, 0, 0, 0, 0}},
        {"  15/01/2024  23:59:59  ", {2024, 1, 15, 23, 59, 59, 0}},
        {"10:30", {1899, 12, 30, 10, 30, 0, 0}},
        {"29/12/1899 06:00", {1899, 12, 29, 6, 0, 0, 0}},
    };
    // A time without a date falls on the zero day, so "10:30" decodes to 30 December 1899. On the
    // twelve-hour clock 12 AM is hour 0 and 12 PM stays 12.
    for (const auto& c : cases) ExpectMoment(StrToDateTime(c.text), c.want, c.text);
    EXPECT_DOUBLE_EQ(StrToDateTime("29/12/1899 06:00"), -1.25);

    // With a marker the hour must lie between 1 and 12, so both "13:00 PM" and "0:30 AM" are
    // refused although either would be a valid time without it.
    for (const char* text :
         {"", "15/01/2024 25:00", "15/01/2024 13:00 PM", "15/01/2024 0:30 AM", "15/01/2024 10:30 xyz",
          "15/01/2024 10:60", "15/01/2024 10:", "32/01/2024 10:00"}) {
        TDateTime v;
        EXPECT_FALSE(TryStrToDateTime(text, v)) << text;
        EXPECT_EQ(ConvertErrorOf([&] { StrToDateTime(text); }),
                  std::string("'") + text + "' is not a valid date and time");
    }
    EXPECT_EQ(ConvertErrorOf([] { StrToTime("25:00"); }), "'25:00' is not a valid time");
    EXPECT_DOUBLE_EQ(StrToTime("18:00"), 0.75);
    ExpectMoment(StrToDateTime("01/15/2024 10:00", "mm/dd/yyyy", "hh:nn"), {2024, 1, 15, 10, 0, 0, 0});
}

TEST(DateTime, FormattedTextReadsBack) {
    // The moments have no milliseconds because the formats used here write whole seconds only, and
    // anything finer would be lost on the way back.
    const TDateTime moments[] = {EncodeDateTime(2024, 1, 5, 14, 7, 9, 0), EncodeDate(2024, 2, 29),
                                 EncodeDateTime(1950, 6, 30, 23, 59, 59, 0),
                                 EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)};
    TFormatSettings mdy;
    mdy.ShortDateFormat = "mm/dd/yyyy";
    mdy.DateSeparator = '-';
    for (TDateTime t : moments) {
        EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(t)), t) << DateTimeToStr(t);
        EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(t, mdy), mdy), t) << DateTimeToStr(t, mdy);
        EXPECT_DOUBLE_EQ(StrToDate(DateToStr(t)), DateOf(t));
    }
}

// The shortcut for the common fixed forms writes what the format's steps write, for every such form,
// over dates at the calendar's edges, leap days, midnight and times with and without seconds.
TEST(DateTime, FixedFormsWriteWhatTheStepsWrite) {
    TFormatSettings dmy, mdy, ymd, dash, dots, longTime, plain;
    mdy.ShortDateFormat = "mm/dd/yyyy";
    ymd.ShortDateFormat = "yyyy/mm/dd";
    dash.DateSeparator = '-';
    dash.TimeSeparator = '.';
    dots.ShortDateFormat = "d/m/yyyy";
    longTime.LongTimeFormat = "hh:nn:ss.zzz";
    plain.DateSeparator = 0;
    const TFormatSettings* settings[] = {&dmy, &mdy, &ymd, &dash, &dots, &longTime, &plain};
    const std::string formats[] = {kDateTimeFormat, kDateFormat, kTimeFormat, "dd/mm/yyyy hh:nn:ss",
                                   "dd/mm/yyyy", "", "dd/mm/yy", "hh:nn"};
    std::vector<TDateTimeParts> parts = {
        {1, 1, 1, 0, 0, 0, 0},          {999, 12, 31, 23, 59, 59, 999}, {1000, 1, 1, 0, 0, 0, 0},
        {1899, 12, 30, 0, 0, 0, 0},     {1899, 12, 30, 12, 0, 0, 0},    {1900, 2, 28, 0, 0, 1, 0},
        {2000, 2, 29, 0, 0, 0, 0},      {2024, 2, 29, 7, 5, 0, 0},      {2023, 6, 15, 0, 0, 0, 1},
        {2023, 6, 15, 0, 1, 0, 0},      {2023, 6, 15, 13, 45, 0, 0},    {2023, 6, 15, 13, 45, 9, 500},
        {9999, 12, 31, 23, 59, 59, 999}, {9999, 1, 1, 0, 0, 0, 0},
    };
    // Adds the last day of January, June and November for years spread over the four-digit range.
    // The clock parts are derived so that they stay in range: the minute is 4, 24 or 44, and the
    // year 1000 starts with 31 January, 16:04:40.
    for (int y = 1000; y <= 9999; y += 97)
        for (int m = 1; m <= 12; m += 5) parts.push_back({y, m, DaysInAMonth(y, m), y % 24, m * 4, y % 60, 0});
    for (const TDateTimeParts& p : parts) {
        const TDateTime value =
            EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Ms);
        for (const TFormatSettings* fs : settings)
            for (const std::string& format : formats) {
                std::string fast, general;
                FormatDateTimePartsTo(fast, format, p, value, *fs);
                FormatDateTimeGeneralTo(general, format, p, value, *fs);
                EXPECT_EQ(fast, general) << format << " " << p.Year << "-" << p.Month << "-" << p.Day << " "
                                         << p.Hour << ":" << p.Minute << ":" << p.Second << "." << p.Ms;
                // the same moment written from the digits of a text
                char digits[32];
                // Date digits run together and the time follows with its colons, so year, month,
                // day and time begin at offsets 0, 4, 6 and 8: 29 February 2024, 07:05 becomes
                // "2024022907:05:00".
                std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d:%02d:%02d", p.Year, p.Month, p.Day,
                              p.Hour, p.Minute, p.Second);
                std::string fromDigits = "unchanged";
                // The digits end at the seconds, so the last member tells whether milliseconds are
                // zero. Without it 00:00:00.001 would look like midnight, where the time is left
                // out.
                const bool fixed = FixedMomentTo(fromDigits, format, *fs,
                                                 {digits, digits + 4, digits + 6, digits + 8, p.Ms == 0});
                // A form that is declined has no text to compare, so both sides become the same
                // constant; one that is accepted must match the general steps exactly.
                EXPECT_EQ(fixed ? fromDigits : "unchanged", fixed ? general : "unchanged") << format;
                // Under the default settings the set of accepted forms is pinned down as well, so
                // that a common form cannot silently fall back to the slower route. Years below
                // 1000 are left out of this check.
                if (fs == &dmy && p.Year >= 1000) {
                    EXPECT_EQ(fixed, format == kDateTimeFormat || format == kDateFormat ||
                                         format == kTimeFormat || format == "dd/mm/yyyy hh:nn:ss" ||
                                         format == "dd/mm/yyyy")
                        << format;
                }
            }
    }
    // digits of moments that do not exist are left to the general reading
    for (const char* text :
         {"2023022900:00:00", "2024023000:00:00", "2024130100:00:00", "2024000100:00:00", "2024010024:00:00",
          "2024010100:60:00", "2024010100:00:60", "0999010100:00:00"}) {
        // The last text is a real date, 1 January 999, and is declined as well because its year
        // lies below 1000. A declined call must not have written part of the result.
        std::string out = "unchanged";
        EXPECT_FALSE(FixedMomentTo(out, kDateTimeFormat, dmy, {text, text + 4, text + 6, text + 8, true}))
            << text;
        EXPECT_EQ(out, "unchanged");
    }
    // spot checks of the text itself
    std::string s;
    FormatDateTimePartsTo(s, kDateTimeFormat, {2024, 2, 29, 7, 5, 0, 0}, EncodeDateTime(2024, 2, 29, 7, 5, 0, 0),
                          dmy);
    EXPECT_EQ(s, "29/02/2024 07:05:00");
    // The string still holds the text of the call before, and the moment is midnight, so only the
    // new date may remain.
    FormatDateTimePartsTo(s, kDateTimeFormat, {2024, 2, 29, 0, 0, 0, 0}, EncodeDate(2024, 2, 29), ymd);
    EXPECT_EQ(s, "2024/02/29");
    EXPECT_EQ(DateTimeToStr(EncodeDate(1899, 12, 30), dash), "30-12-1899");
}
