// Number and date reading and formatting: the first byte chooses the format settings' separators, the
// first line is a mask or format, the rest a text to read.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"

using namespace platform;

// Reads the text as integer, float, date, currency and boolean, then formats the number and date
// obtained, along with fixed samples, under the mask. One settings object, fixed before the first
// step, serves the steps that take settings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t choice = in.Byte();
    TFormatSettings fs = DefaultFormatSettings();
    if (choice & 1) {
        fs.DecimalSeparator = ',';
        fs.ThousandSeparator = '.';
    }
    if (choice & 2) {
        fs.DateSeparator = '.';
        fs.ShortDateFormat = "dd.mm.yyyy";
    }
    const std::string mask = in.Line();
    const std::string text = in.Rest();

    // Each step has its own try, so a refused text does not stop the later ones.
    auto attempt = [](auto&& step) {
        try {
            step();
        } catch (const Exception&) {
        }
    };
    attempt([&] { StrToInt(text); });
    attempt([&] { StrToInt64(text); });
    double number = 0;
    // A refused text leaves 0 here, which the formatting below then uses.
    attempt([&] { number = StrToFloat(text, fs); });
    TDateTime date = 0;
    attempt([&] { date = StrToDate(text, fs); });
    attempt([&] { StrToDateTime(text, fs); });
    attempt([&] { StrToDateTime(text, mask, "hh:nn:ss", fs); });
    attempt([&] { StrToCurr(text, fs); });
    attempt([&] { StrToBool(text); });

    static const double values[] = {0.0, 1.0, -1.5, 123456789.125, 1e-10, 1e300, -0.0005, 2.5e15};
    for (double v : values) attempt([&] { FormatFloat(mask, v, fs); });
    attempt([&] { FormatFloat(mask, number, fs); });
    attempt([&] { FloatToStr(number, fs); });
    attempt([&] {
        // The bit ranges overlap: choice 199 gives format 3, precision 7 and digits 1, and its low
        // two bits also switch both separator sets.
        FloatToStrF(number, static_cast<TFloatFormat>(choice >> 6), choice & 31, (choice >> 2) & 15, fs);
    });

    // Values count days: .4305 is about 10:20, and the last is one millisecond.
    static const TDateTime dates[] = {0.0, 45322.4305, -1.25, 2958465.99999, 1.0 / 86400000};
    for (TDateTime d : dates) attempt([&] { FormatDateTime(mask, d, fs); });
    attempt([&] { FormatDateTime(mask, date, fs); });
    attempt([&] { DateTimeToStr(date, fs); });
    return 0;
}
