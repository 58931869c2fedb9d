#pragma once
// Dates and times as day serials: TDateTime counts days since 1899-12-30, the fraction is the time of
// day. Serials before that day carry the time as a positive fraction below the (negative) day:
// -1.25 is 1899-12-29 06:00. Formatting and reading follow the platform's run-time rules.
#include <cstdint>
#include <string>

#include "platform/FormatSettings.h"

namespace platform {

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = 24 * 60 * 60;
constexpr int64_t MSecsPerDay = 24LL * 60 * 60 * 1000;
// Days from 0001-01-01 to 1899-12-30.
constexpr int DateDelta = 693594;

// ---- encoding and decoding ----------------------------------------------------------------------------

bool IsLeapYear(int year);
// 28 to 31; 0 for a month outside 1..12.
int DaysInAMonth(int year, int month);

// Year 1..9999, month 1..12, a day of that month; otherwise EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
// Hour 0..23, minute and second 0..59, millisecond 0..999; otherwise EConvertError
// "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       TDateTime& value);

// The time of day is rounded to the millisecond; a time that rounds up to midnight moves to the next day.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond);

// Local time of the machine, with milliseconds.
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
// 1 = Monday ... 7 = Sunday.
int DayOfTheWeek(TDateTime value);
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);

// ---- arithmetic ---------------------------------------------------------------------------------------

TDateTime IncDay(TDateTime value, int64_t days = 1);
// Same day of the target month, cut to its last day (31 January + 1 month = 28/29 February); time kept.
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime IncYear(TDateTime value, int years = 1);
TDateTime IncHour(TDateTime value, int64_t hours = 1);
TDateTime IncMinute(TDateTime value, int64_t minutes = 1);
TDateTime IncSecond(TDateTime value, int64_t seconds = 1);
TDateTime IncMilliSecond(TDateTime value, int64_t milliseconds = 1);

// Whole units between two moments, truncated, never negative.
int64_t DaysBetween(TDateTime a, TDateTime b);
int64_t HoursBetween(TDateTime a, TDateTime b);
int64_t MinutesBetween(TDateTime a, TDateTime b);
int64_t SecondsBetween(TDateTime a, TDateTime b);
int64_t MilliSecondsBetween(TDateTime a, TDateTime b);

// Minutes to add to local time to get UTC at the given local moment (daylight saving applied).
int LocalTimeBias(TDateTime local);
TDateTime LocalToUniversal(TDateTime local);
TDateTime UniversalToLocal(TDateTime universal);

// ---- text ---------------------------------------------------------------------------------------------

// Tokens (letters in any case): d dd ddd dddd ddddd(short date) dddddd(long date), m mm mmm mmmm
// (minutes right after an hour token), yy yyyy, h hh, n nn, s ss, z zzz, t(short time) tt(long time),
// c, am/pm a/p ampm, aaa aaaa (day names); "/" and ":" write the settings' separators; text in single
// or double quotes is copied; other characters are copied. An empty format means "c".
std::string FormatDateTime(const std::string& format, TDateTime value,
                           const TFormatSettings& fs = DefaultFormatSettings());
// The same text written into `out` (whose buffer is reused). The steps of a format are worked out once
// per thread for the settings' date and time formats.
void FormatDateTimeTo(std::string& out, const std::string& format, TDateTime value,
                      const TFormatSettings& fs = DefaultFormatSettings());
// The formats of DateTimeToStr, DateToStr and TimeToStr.
inline const std::string kDateTimeFormat = "c", kDateFormat = "ddddd", kTimeFormat = "tt";
// Short date, a blank and the long time; the time is left out at midnight.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = DefaultFormatSettings());
std::string DateToStr(TDateTime value, const TFormatSettings& fs = DefaultFormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = DefaultFormatSettings());

// Day, month and year in the order of the short date format (by its first d, m or y), separated by the
// settings' date separator; year left out = the current year; a one- or two-digit year falls in the
// settings' century window. A time part is refused. Failure: EConvertError "'x' is not a valid date".
TDateTime StrToDate(const std::string& s, const TFormatSettings& fs = DefaultFormatSettings());
bool TryStrToDate(const std::string& s, TDateTime& value,
                  const TFormatSettings& fs = DefaultFormatSettings());
// TryStrToDate for a text that gives its year in three digits or more, whose date does not depend on
// the day it is read; false for any other text.
bool TryStrToDateOfItsYear(const std::string& s, TDateTime& value, const TFormatSettings& fs);
// Hours, optional minutes, seconds and milliseconds (after the decimal separator), AM/PM before or after.
// Failure: "'x' is not a valid time".
TDateTime StrToTime(const std::string& s, const TFormatSettings& fs = DefaultFormatSettings());
bool TryStrToTime(const std::string& s, TDateTime& value,
                  const TFormatSettings& fs = DefaultFormatSettings());
// A date optionally followed by a time, or a time alone. Failure: "'x' is not a valid date and time".
TDateTime StrToDateTime(const std::string& s, const TFormatSettings& fs = DefaultFormatSettings());
bool TryStrToDateTime(const std::string& s, TDateTime& value,
                      const TFormatSettings& fs = DefaultFormatSettings());
// The same with explicitly given short date and short time formats in place of the settings' ones.
TDateTime StrToDateTime(const std::string& s, const std::string& shortDateFormat,
                        const std::string& shortTimeFormat,
                        const TFormatSettings& fs = DefaultFormatSettings());

}  // namespace platform
