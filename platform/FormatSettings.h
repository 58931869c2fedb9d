#pragma once
// Format settings: the separators, patterns and names that number and date conversions use.
// Every conversion takes a settings record or falls back to the process-wide default. The defaults are
// fixed values of this program, never read from the machine's locale.
#include <array>
#include <string>

namespace platform {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat = "dd mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    // Sunday first, as the weekday numbering of DayOfWeek.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    // Two-digit years read by StrToDate land within this many years before the current year and
    // (100 - window) years after it; 0 puts them in the current century.
    int TwoDigitYearCenturyWindow = 50;
};

// The process-wide settings used when a conversion is given none. Mutable: the few places that install
// process-wide settings change it; everything else passes its own record.
TFormatSettings& DefaultFormatSettings();

// The fixed settings of the program ("." decimal, "," thousands, "dd/mm/yyyy", "/", ":"), unaffected by
// changes to the process-wide record. For texts that must read the same on every machine and session.
const TFormatSettings& FixedFormatSettings();

}  // namespace platform
