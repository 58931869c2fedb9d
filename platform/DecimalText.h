#pragma once
// The fixed-form decimal text of a double rounded to 15 significant digits, written from the exact
// binary value (the number writers' common case, without a general conversion).
#include <cstdint>
#include <string>

namespace platform {

// Appends the value rounded to 15 significant digits in fixed form, without trailing zeros ("95.025",
// "-0.0000125", decimal separator `dec`), for 0.00001 <= |value| < 1e15. False, with nothing appended,
// outside that range, when the rounding reaches 1e15, and on an exact tie of the rounding (the general
// writers decide those).
bool AppendRounded15(std::string& out, double value, char dec);

// The digits AppendRounded15 writes, as a number: |value| rounded is digits / 10^decimals, without
// trailing zeros (digits < 10^15, decimals <= 19). False in the cases where AppendRounded15 appends nothing.
bool Rounded15(double value, uint64_t& digits, int& decimals);
// The same rounding with the trailing zeros kept: 15 digits (10^14 <= digits < 10^15), the same
// digits / 10^decimals as Rounded15's, without the work of stripping them.
bool Rounded15Digits(double value, uint64_t& digits, int& decimals);

// The text AppendRounded15 appends for a value whose Rounded15 or Rounded15Digits gave digits and
// decimals (trailing zeros of the decimals are not written).
void AppendRoundedDigits(std::string& out, uint64_t digits, int decimals, bool negative, char dec);

}  // namespace platform
