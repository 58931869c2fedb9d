#pragma once
// Number conversions with the platform's run-time rules: integer and floating-point
// reading with its error texts, FloatToStr's 15 significant digits and exponent style, FloatToStrF,
// FormatFloat masks, banker's Round, currency values and Boolean texts.
#include <cstdint>
#include <string>

#include "platform/FormatSettings.h"

namespace platform {

// ---- integers ---------------------------------------------------------------------------------------

std::string IntToStr(int64_t value);
// Upper-case hex digits, at least `digits` of them; a negative value shows its two's complement
// (32 bits for int, 64 bits for int64_t).
std::string IntToHex(int value, int digits);
std::string IntToHex(int64_t value, int digits);

// Leading blanks, an optional sign, then decimal digits or hex digits after "$" or "0x" ("x" alone too).
// Trailing characters, the empty text and values out of range raise EConvertError
// "'x' is not a valid integer value". Hex texts may use the full unsigned width (`$FFFFFFFF` is -1).
int StrToInt(const std::string& s);
int64_t StrToInt64(const std::string& s);
int StrToIntDef(const std::string& s, int def);
int64_t StrToInt64Def(const std::string& s, int64_t def);
bool TryStrToInt(const std::string& s, int& value);
bool TryStrToInt64(const std::string& s, int64_t& value);

// ---- floating point ---------------------------------------------------------------------------------

// Blanks around the number, an optional sign, digits with the settings' decimal separator, an optional
// exponent. No thousand separators. Failure: EConvertError "'x' is not a valid floating point value".
double StrToFloat(const std::string& s, const TFormatSettings& fs = DefaultFormatSettings());
double StrToFloatDef(const std::string& s, double def, const TFormatSettings& fs = DefaultFormatSettings());
bool TryStrToFloat(const std::string& s, double& value, const TFormatSettings& fs = DefaultFormatSettings());

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// The value rounded to a whole number, as printf writes it with "%.0f" (halves to even, "-0" for a
// negative zero, at most 63 characters).
std::string WholeNumberText(double value);

// Shortest text of at most 15 significant digits; exponent form ("1E15", "1.5E-5") for 16 or more
// integer digits and for magnitudes below 0.0001. "NAN", "INF", "-INF" for the special values.
std::string FloatToStr(double value, const TFormatSettings& fs = DefaultFormatSettings());

// ffGeneral: `precision` significant digits, shortest form, exponent with at least `digits` digits.
// ffExponent: d.ddd…E+dddd with `precision` digits and at least `digits` exponent digits.
// ffFixed: rounded to `precision` significant digits, then to `digits` decimals half away from zero;
// exponent form when the integer part has more digits than `precision`.
// ffNumber: as ffFixed with thousand separators.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs = DefaultFormatSettings());

// Masks: "0" digit, "#" optional digit, "." decimal point, "," grouping, "E+"/"E-" exponent, quoted
// literals, up to three sections (positive;negative;zero). Halves round away from zero.
std::string FormatFloat(const std::string& mask, double value,
                        const TFormatSettings& fs = DefaultFormatSettings());

// ---- rounding ---------------------------------------------------------------------------------------

// Nearest integer, halves to the even neighbour (Round(2.5) = 2, Round(3.5) = 4).
int64_t Round(double value);
// Toward zero.
int64_t Trunc(double value);
// Integer and fraction parts, keeping the sign.
double Int(double value);
double Frac(double value);
int64_t Ceil(double value);
int64_t Floor(double value);

// ---- currency ---------------------------------------------------------------------------------------

// Fixed-point amount: a 64-bit count of ten-thousandths.
struct Currency {
    int64_t Scaled = 0;

    // More than four decimals round, halves to the even neighbour. Out of range: EConvertError.
    static Currency FromDouble(double value);
    static Currency FromScaled(int64_t scaled) { return Currency{scaled}; }
    double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
    friend bool operator==(const Currency&, const Currency&) = default;
};

// Shortest text with at most four decimals ("12.5", "-0.0001", "3").
std::string CurrToStr(Currency value, const TFormatSettings& fs = DefaultFormatSettings());
// As StrToFloat, kept to four decimals with ties to even, computed on the text.
Currency StrToCurr(const std::string& s, const TFormatSettings& fs = DefaultFormatSettings());
bool TryStrToCurr(const std::string& s, Currency& value, const TFormatSettings& fs = DefaultFormatSettings());

// ---- Booleans ---------------------------------------------------------------------------------------

// "-1"/"0"; with useBoolStrs "True"/"False".
std::string BoolToStr(bool value, bool useBoolStrs = false);
// "true"/"false" in any case, or an integer (0 false, any other true); otherwise EConvertError
// "'x' is not a valid boolean value".
bool StrToBool(const std::string& s);
bool TryStrToBool(const std::string& s, bool& value);

}  // namespace platform
