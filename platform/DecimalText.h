#pragma once
// The fixed-form decimal text of a double rounded to 15 significant digits, written from the exact
// binary value (the number writers' common case, without a general conversion).
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform {

// 10^0 to 10^19, each exact: the scales of the 15-digit rounding.
inline constexpr double kRoundingPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// 10^-0 to 10^-19, each the double nearest it, and 5^0 to 5^19: QuotientOfPowerOfTen's.
inline constexpr double kInversePowers[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,
                                            1e-7,  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13,
                                            1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19};
inline constexpr uint64_t kPowersOfFive[] = {1ull,
                                             5ull,
                                             25ull,
                                             125ull,
                                             625ull,
                                             3125ull,
                                             15625ull,
                                             78125ull,
                                             390625ull,
                                             1953125ull,
                                             9765625ull,
                                             48828125ull,
                                             244140625ull,
                                             1220703125ull,
                                             6103515625ull,
                                             30517578125ull,
                                             152587890625ull,
                                             762939453125ull,
                                             3814697265625ull,
                                             19073486328125ull};

// n / 10^k as the double nearest it, exactly what the division gives (n < 2^53, k <= 19), without the
// division's latency on the way of the value: the product q = n * 10^-k, a unit or two of its last
// place from the quotient, checked with integers and taken where it is the nearest double, put right by
// one unit where it is one off. For q = m * 2^-s (m of 53 bits), q is the nearest double to n / 10^k
// when |n * 2^s - m * 10^k| < 10^k / 2, that is, 10^k = 2^k * 5^k, when d = n * 2^(s-k) - m * 5^k has
// |2d| < 5^k (5^k is odd, so there is no tie); d is that small near the quotient, so its 64 low bits
// give it. Where the check does not settle it (q two units off, a power of two, whose neighbour below
// lies nearer, or beside one, n so small that the shift leaves 64 bits) the division decides. The
// check is worked out beside the value: a value taken as the product goes on without waiting for it.
// `exact` is n as a double (a caller that has it gives it: no conversion on the value's way).
[[gnu::always_inline]] inline double QuotientOfPowerOfTen(uint64_t n, double exact, int k) {
    const double q = exact * kInversePowers[k];
    uint64_t bits;
    std::memcpy(&bits, &q, sizeof bits);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // s - k for q = m * 2^-s, with the biased exponent e: s = 1075 - e
    const auto shift = static_cast<unsigned>(1075 - k - static_cast<int>(bits >> 52));
    if (shift < 64 && fraction != 0) [[likely]] {
        const uint64_t m = fraction | (uint64_t{1} << 52);
        const uint64_t five = kPowersOfFive[k];
        // d, and 2d + 5^k, in the 64 low bits (exact: |d| stays far below 2^62 here)
        const uint64_t d = (n << shift) - m * five;
        const uint64_t centred = 2 * d + five;
        if (centred < 2 * five) [[likely]]
            return q;  // |2d| < 5^k
        // one unit up (d > 0) or down: d - 5^k or d + 5^k in the same range, within q's binade
        if (centred - 2 * five < 2 * five && m + 1 < (uint64_t{1} << 53)) {
            ++bits;
            double up;
            std::memcpy(&up, &bits, sizeof up);
            return up;
        }
        if (centred + 2 * five < 2 * five && m - 1 > (uint64_t{1} << 52)) {
            --bits;
            double down;
            std::memcpy(&down, &bits, sizeof down);
            return down;
        }
    }
    return exact / kRoundingPowers[k];
}
[[gnu::always_inline]] inline double QuotientOfPowerOfTen(uint64_t n, int k) {
    return QuotientOfPowerOfTen(n, static_cast<double>(n), k);
}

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

// Rounded15DigitsInFull as values: the digits, decimals and quotient it leaves, from the given ones
// (wantRead: with the quotient), and its answer. Out of line; Rounded15Digits's way to the whole
// rounding, where the values of its own first step stay in registers (no address of theirs is taken).
struct Rounded15Answer {
    uint64_t digits;
    double read;
    int decimals;
    bool found;
};
Rounded15Answer Rounded15DigitsInFullAnswer(double value, uint64_t digits, int decimals, double read,
                                            bool wantRead);

// The first step's k, 14 minus the decimal exponent from the binary one (log10(2) ~ 78913 / 2^18), and
// 10^k, for the biased binary exponents from kFirstScaledExponent on (|value| from 2^-17 to 2^51): those
// where k is 0 to 19; decimals -1 for the others (and every other exponent has no k in that range).
struct FirstStepScale {
    double scale;
    int decimals;
};
inline constexpr unsigned kFirstScaledExponent = 1006;
inline constexpr auto kFirstStepScales = [] {
    std::array<FirstStepScale, 68> scales{};
    for (size_t i = 0; i < scales.size(); ++i) {
        const int k = 14 - (((static_cast<int>(kFirstScaledExponent + i) - 1023) * 78913) >> 18);
        scales[i] = k >= 0 && k <= 19 ? FirstStepScale{kRoundingPowers[k], k} : FirstStepScale{0, -1};
    }
    return scales;
}();

// Rounded15DigitsInFull's answer, its first step inline: where |value| * 10^k (k from the binary
// exponent) lies strictly between 10^14 and 10^15 and more than 1/16 away from a half, that step
// decides alone (no other k, no look at the product's rounding error), and that is nearly every value.
// (Such a product puts |value| within the rounding's range, 10^-5 to 10^15, and a k from 0 to 19 leaves
// out zero, subnormals, infinities and NaN.) Inline, always: the formula engine rounds every result of
// its numeric operators so, in its walk. `digits`, `decimals` and `*read` are read when the step does
// not decide (the whole rounding leaves them as they are where it says so).
// With `likely` (a caller's k of the value it rounded there last, 0 to 19, or -1 for none), that k is
// tried first where the exponent's k is one the step takes: a product strictly between 10^14 and 10^15
// has the one k that puts it there, the one the whole rounding ends with, so the step decides with it
// as it would with its own, and the value waits for no look at its exponent (the look decides a branch
// beside it). `likely` is then set to the k the step took.
[[gnu::always_inline]] inline bool Rounded15Digits(double value, uint64_t& digits, int& decimals,
                                                   double* read = nullptr, signed char* likely = nullptr) {
    const double a = std::fabs(value);
    // the step with k decimals: true where it decides (inline, always, as the whole)
    const auto step = [&](int k, double scale) __attribute__((always_inline)) {
        const double p = a * scale;
        if (p > 1e14 && p < 1e15) {
            constexpr double kTwo52 = 4503599627370496.0;
            const double nearest = (p + kTwo52) - kTwo52;
            if (std::fabs(p - nearest) < 0.4375 && nearest < 1e15) [[likely]] {
                digits = static_cast<uint64_t>(static_cast<int64_t>(nearest));  // (below 10^15)
                decimals = k;
                // nearest / scale, the same double
                if (read) *read = QuotientOfPowerOfTen(digits, nearest, k);
                return true;
            }
        }
        return false;
    };
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // k and 10^k from the binary exponent by one load (the value waits for no arithmetic on it)
    const auto entry = static_cast<unsigned>(bits >> 52) - kFirstScaledExponent;
    const bool scaled = entry < std::size(kFirstStepScales) && kFirstStepScales[entry].decimals >= 0;
    // (the likely k only where the exponent's k is one the step takes: the whole rounding starts from
    // that one, a unit from the likely one, and takes no other)
    if (likely && *likely >= 0 && scaled && step(*likely, kRoundingPowers[*likely])) return true;
    if (scaled && step(kFirstStepScales[entry].decimals, kFirstStepScales[entry].scale)) {
        if (likely) *likely = static_cast<signed char>(decimals);
        return true;
    }
    const Rounded15Answer answer =
        Rounded15DigitsInFullAnswer(value, digits, decimals, read ? *read : 0.0, read != nullptr);
    digits = answer.digits;
    decimals = answer.decimals;
    if (read) *read = answer.read;
    return answer.found;
}

// The text AppendRounded15 appends for a value whose Rounded15 or Rounded15Digits gave digits and
// decimals (trailing zeros of the decimals are not written).
void AppendRoundedDigits(std::string& out, uint64_t digits, int decimals, bool negative, char dec);

}  // namespace platform
