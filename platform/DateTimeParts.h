#pragma once
// Date and time texts of a moment already broken down into its calendar parts (as a database driver's
// text gives them), without working them out of the serial again.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/DateTime.h"

namespace platform {

struct TDateTimeParts {
    int Year, Month, Day, Hour, Minute, Second, Ms;
};

// The digits of a moment inside a text (a driver's or a data packet's), for the program's fixed formats,
// which write them without reading them into numbers: the year's four, the month's and the day's two,
// and the time's eight "hh?nn?ss" (kMidnightDigits for a date alone); `msZero` when the text's
// milliseconds, if any, are zero.
struct TMomentDigits {
    const char* year;
    const char* month;
    const char* day;
    const char* time;
    bool msZero = true;
};
inline constexpr char kMidnightDigits[] = "00:00:00";
// The eight bytes at `p` are digits, leaving out those where `skip` has 0xff (separators).
inline bool DigitBytes(const char* p, uint64_t skip) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    w = (w & ~skip) | (0x3030303030303030ull & skip);
    return (((w - 0x3030303030303030ull) | (w + 0x4646464646464646ull)) & 0x8080808080808080ull) == 0;
}
// Writes into `out` what FormatDateTimeTo writes in `format` for the moment whose digits (checked as
// digits) are `m`, where the format is one of the fixed ones under `fs` (the two-digit day and month with
// the four-digit year in one of three orders, the hh:nn:ss time, "c" leaving it out at midnight); false
// (nothing written) for another format, a moment that does not exist or a year before 1000.
bool FixedMomentTo(std::string& out, const std::string& format, const TFormatSettings& fs,
                   const TMomentDigits& m);

// FormatDateTimeTo for the moment `value` whose parts are `parts`.
void FormatDateTimePartsTo(std::string& out, const std::string& format, const TDateTimeParts& parts,
                           TDateTime value, const TFormatSettings& fs);
// The same for a valid date and time of day (a time alone on 1899-12-30): the serial is worked out of the
// parts only where the format has no shortcut.
void FormatDateTimePartsTo(std::string& out, const std::string& format, const TDateTimeParts& parts,
                           const TFormatSettings& fs);
// FormatDateTimePartsTo through the format's steps alone, without the shortcut for the common fixed forms
// (which must write what this writes).
void FormatDateTimeGeneralTo(std::string& out, const std::string& format, const TDateTimeParts& parts,
                             TDateTime value, const TFormatSettings& fs);

}  // namespace platform
