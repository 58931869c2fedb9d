/*
 * Rounds the magnitude of a double to 15 significant digits in integers and returns it as `digits`
 * divided by 10 to the power `decimals`, without trailing decimal zeros. It scales the exact
 * mantissa by a power of ten, adjusts that power until the whole part has 15 digits, then rounds
 * by the remainder. When it returns false, as for an exact tie, the outputs are untouched.
 */
#pragma once
// The 15-digit rounding done by exact integer arithmetic (the binary value scaled by a power of ten in
// 128 bits), against which platform::Rounded15 and Rounded15Digits are checked: the same answer, digits
// and decimals for every double.
#include <cstdint>
#include <cstring>

namespace rounding_reference {

inline bool Rounded15(double value, uint64_t& digits, int& decimals) {
    static constexpr uint64_t pow10[] = {1ull,
                                         10ull,
                                         100ull,
                                         1000ull,
                                         10000ull,
                                         100000ull,
                                         1000000ull,
                                         10000000ull,
                                         100000000ull,
                                         1000000000ull,
                                         10000000000ull,
                                         100000000000ull,
                                         1000000000000ull,
                                         10000000000000ull,
                                         100000000000000ull,
                                         1000000000000000ull,
                                         10000000000000000ull,
                                         100000000000000000ull,
                                         1000000000000000000ull,
                                         10000000000000000000ull};
    const double a = value < 0 ? -value : value;
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(a >= 1e-5 && a < 1e15)) return false;
    // a = m * 2^-shift exactly (normal numbers here, and shift > 0 below 2^50)
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    const int shift = 1075 - static_cast<int>(bits >> 52);
    // 78913 / 2^18 is close to log10(2), so this estimates the decimal exponent; the loop corrects
    // a miss. For 2.5, shift is 51, e10 is 0 and k is 14.
    int e10 = ((52 - shift) * 78913) >> 18;
    int k = 14 - e10;
    uint64_t q = 0;
    for (int attempt = 0;; ++attempt) {
        if (k < 0 || k > 19 || attempt > 2) return false;
        // Fits: m is below 2^53 and the largest power below 2^64.
        const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * pow10[k];
        const unsigned __int128 whole = scaled >> shift;
        if (whole >= pow10[15]) {
            --k;
            continue;
        }
        if (whole < pow10[14]) {
            ++k;
            continue;
        }
        const unsigned __int128 rest = scaled - (whole << shift), half = static_cast<unsigned __int128>(1)
                                                                         << (shift - 1);
        if (rest == half) return false;
        q = static_cast<uint64_t>(whole) + (rest > half ? 1 : 0);
        break;
    }
    // Rounding up 999999999999999 gives 16 digits, so one decimal is given up.
    if (q == pow10[15]) {
        if (k == 0) return false;
        q = pow10[14];
        --k;
    }
    // For 2.5 this turns 250000000000000 with k 14 into 25 with k 1. Zeros of a whole number stay:
    // 100 remains 100.
    while (k > 0 && q % 10 == 0) {
        q /= 10;
        --k;
    }
    digits = q;
    decimals = k;
    return true;
}

}  // namespace rounding_reference
