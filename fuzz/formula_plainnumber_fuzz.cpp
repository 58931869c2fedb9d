// The formula operators' fast number reading and writing against the platform's general conversions: the
// input as a text (with "." and with "," for the decimal separator) that the plain reading takes reads as
// the general reading reads it, and the number it reads as, written in its form found without the text,
// gives the general writer's text and reads back as that text does; a text read as a number written with
// an exponent is the number the general reading gives, one beyond the largest number or broken is no
// number to it either; any difference aborts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formula/NumberText.h"
#include "platform/Numbers.h"

namespace {

void CheckExponent(const std::string& text, const platform::TFormatSettings& fs) {
    double v = 0, general = 0;
    const formula_numbers::ExponentText kind =
        formula_numbers::ReadExponentText(text, fs.DecimalSeparator, v);
    if (kind == formula_numbers::ExponentText::None) return;
    const bool read = platform::TryStrToFloat(text, general, fs);
    if (kind == formula_numbers::ExponentText::Broken || !std::isfinite(v)) {
        if (read) std::abort();
        return;
    }
    if (!read || general != v) std::abort();
}

void Check(const std::string& text, char dec) {
    platform::TFormatSettings fs = platform::FixedFormatSettings();
    fs.DecimalSeparator = dec;
    CheckExponent(text, fs);
    double fast = 0;
    if (!formula_numbers::ReadPlainNumber(text, dec, fast)) return;
    double general = 0;
    if (!platform::TryStrToFloat(text, general, fs) || fast != general) std::abort();
    formula_numbers::WrittenForm form;
    if (!formula_numbers::WrittenNumber(fast, form)) return;
    const std::string written = formula_numbers::WriteNumber(fast, fs);
    if (formula_numbers::WriteNumber(fast, form, fs) != written) std::abort();
    double back = 0;
    if (!formula_numbers::ReadPlainNumber(written, dec, back) || back != form.read) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text, '.');
    Check(text, ',');
    return 0;
}
