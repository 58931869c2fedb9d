#pragma once
// The fixed-form decimal text of a double rounded to 15 significant digits, written from the exact
// binary value (the number writers' common case, without a general conversion).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform {

// 10^0 to 10^19, each exact: the scales of the 15-digit rounding.
inline constexpr double kRoundingPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// Appends the value rounded to 15 significant digits in fixed form, without trailing zeros ("95.025",
// "-0.0000125", decimal separator `dec`), for 0.00001 <= |value| < 1e15. False, with nothing appended,
// outside that range, when the rounding reaches 1e15, and on an exact tie of the rounding (the general
// writers decide those).
bool AppendRounded15(std::string& out, double value, char dec);

// The digits AppendRounded15 writes, as a number: |value| rounded is digits / 10^decimals, without
// trailing zeros (digits < 10^15, decimals <= 19). False in the cases where AppendRounded15 appends nothing.
bool Rounded15(double value, uint64_t& digits, int& decimals);
// The same rounding with the trailing zeros kept: 15 digits (10^14 <= digits < 10^15), the same
// digits / 10^decimals as Rounded15's, without the work of stripping them. With `read`, also that
// quotient as the double nearest it (what reading its text gives; |value| itself when nothing was
// rounded away). The whole rounding, out of line: Rounded15Digits takes the common case itself.
bool Rounded15DigitsInFull(double value, uint64_t& digits, int& decimals, double* read = nullptr);

// Rounded15DigitsInFull's answer, its first step inline: where |value| * 10^k (k from the binary
// exponent) lies strictly between 10^14 and 10^15 and more than 1/16 away from a half, that step
// decides alone (no other k, no look at the product's rounding error), and that is nearly every value.
// Inline, always: the formula engine rounds every result of its numeric operators so, in its walk.
[[gnu::always_inline]] inline bool Rounded15Digits(double value, uint64_t& digits, int& decimals,
                                                   double* read = nullptr) {
    const double a = std::fabs(value);
    if (a >= 1e-5 && a < 1e15) {
        uint64_t bits;
        std::memcpy(&bits, &a, sizeof bits);
        const int k = 14 - (((static_cast<int>(bits >> 52) - 1023) * 78913) >> 18);
        if (k >= 0 && k <= 19) {
            const double scale = kRoundingPowers[k];
            const double p = a * scale;
            if (p > 1e14 && p < 1e15) {
                constexpr double kTwo52 = 4503599627370496.0;
                const double nearest = (p + kTwo52) - kTwo52;
                if (std::fabs(p - nearest) < 0.4375 && nearest < 1e15) {
                    if (read) *read = nearest / scale;
                    digits = static_cast<uint64_t>(nearest);
                    decimals = k;
                    return true;
                }
            }
        }
    }
    return Rounded15DigitsInFull(value, digits, decimals, read);
}

// The text AppendRounded15 appends for a value whose Rounded15 or Rounded15Digits gave digits and
// decimals (trailing zeros of the decimals are not written).
void AppendRoundedDigits(std::string& out, uint64_t digits, int decimals, bool negative, char dec);

}  // namespace platform
