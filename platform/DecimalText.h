#pragma once
// The fixed-form decimal text of a double rounded to 15 significant digits, written from the exact
// binary value (the number writers' common case, without a general conversion).
#include <cmath>
#include <cstdint>
#include <cstring>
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
// digits / 10^decimals as Rounded15's, without the work of stripping them. With `read`, also that
// quotient as the double nearest it (what reading the rounding's text gives; |value| itself when nothing
// was rounded away). Inline: the formula engine rounds every result of its numeric operators so.
inline bool Rounded15Digits(double value, uint64_t& digits, int& decimals, double* read = nullptr) {
    static constexpr double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    constexpr double kTwo52 = 4503599627370496.0;
    const double a = std::fabs(value);
    if (!(a >= 1e-5 && a < 1e15)) return false;
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // the decimal exponent from the binary one (log10(2) ~ 0.30103), put right below
    int e10 = ((static_cast<int>(bits >> 52) - 1023) * 78913) >> 18;
    // k decimals give 15 significant digits: 10^14 <= a * 10^k < 10^15
    int k = 14 - e10;
    for (int attempt = 0;; ++attempt) {
        if (k < 0 || k > 19 || attempt > 2) return false;
        // a * 10^k exactly, as p + err: 10^k is exact here, and the fused product gives the rounding
        // error of p exactly. p < 2^50 below, so |err| is at most half of p's last place, 1/16: the error
        // is worked out only where a difference that small decides.
        const double p = a * pow10[k];
        const auto error = [&] { return std::fma(a, pow10[k], -p); };
        if (p > 1e15 || (p == 1e15 && error() >= 0)) {
            --k;
            continue;
        }
        if (p < 1e14 || (p == 1e14 && error() < 0)) {
            ++k;
            continue;
        }
        // the integer nearest p (below 2^52, adding 2^52 and taking it away again rounds p to an
        // integer) and p's distance from it, both exact: p >= 10^14 has a fraction in steps of 2^-6
        const double nearest = (p + kTwo52) - kTwo52;
        const double off = p - nearest;  // from -1/2 to 1/2
        double q = nearest;
        // p + err is nearer to `nearest` than to any other integer unless p lies within 1/16 of a half
        if (std::fabs(off) >= 0.4375) {
            const double err = error();
            const double beyondHalf = std::fabs(off) - 0.5;
            const double outward = off > 0 ? err : -err;  // err away from `nearest`
            if (beyondHalf == -outward) return false;     // an exact tie
            if (beyondHalf > -outward) q = off > 0 ? nearest + 1 : nearest - 1;
        }
        // q / 10^k: both exact, one correctly rounded division (a carry into 10^15 leaves it as it is)
        if (read) *read = q / pow10[k];
        digits = static_cast<uint64_t>(q);
        if (digits == 1000000000000000ull) {
            if (k == 0) return false;
            digits = 100000000000000ull;
            --k;
        }
        decimals = k;
        return true;
    }
}

// The text AppendRounded15 appends for a value whose Rounded15 or Rounded15Digits gave digits and
// decimals (trailing zeros of the decimals are not written).
void AppendRoundedDigits(std::string& out, uint64_t digits, int decimals, bool negative, char dec);

}  // namespace platform
