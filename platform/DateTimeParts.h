#pragma once
// Date and time texts of a moment already broken down into its calendar parts (as a database driver's
// text gives them), without working them out of the serial again.
#include <string>

#include "platform/DateTime.h"

namespace platform {

struct TDateTimeParts {
    int Year, Month, Day, Hour, Minute, Second, Ms;
};

// FormatDateTimeTo for the moment `value` whose parts are `parts`.
void FormatDateTimePartsTo(std::string& out, const std::string& format, const TDateTimeParts& parts,
                           TDateTime value, const TFormatSettings& fs);
// The same through the format's steps alone, without the shortcut for the common fixed forms (which
// must write what this writes).
void FormatDateTimeGeneralTo(std::string& out, const std::string& format, const TDateTimeParts& parts,
                             TDateTime value, const TFormatSettings& fs);

}  // namespace platform
