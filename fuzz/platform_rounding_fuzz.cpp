// The 15-digit rounding against the exact integer scaling: every 8 bytes of the input are one double
// (its bit pattern), and the input read as a decimal text is one more; any difference in the answer,
// the digits, the decimals, the written text or the rounding's value as a double (the text read back)
// aborts; so does a quotient by a power of ten (the 53 low bits of each 8 bytes over 10^(bits % 20))
// that is not the division's.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/DecimalText.h"
#include "tests/platform/Rounded15Reference.h"

namespace {

void Check(double v) {
    uint64_t want = 0, got = 0, raw = 0;
    int wantK = -1, gotK = -1, rawK = -1;
    const bool found = rounding_reference::Rounded15(v, want, wantK);
    if (platform::Rounded15(v, got, gotK) != found || platform::Rounded15Digits(v, raw, rawK) != found)
        std::abort();
    if (!found) return;
    if (got != want || gotK != wantK || rawK < wantK || raw < 100000000000000ull ||
        raw >= 1000000000000000ull)
        std::abort();
    std::string fromRaw, fromStripped;
    platform::AppendRoundedDigits(fromRaw, raw, rawK, v < 0, '.');
    platform::AppendRoundedDigits(fromStripped, want, wantK, v < 0, '.');
    if (fromRaw != fromStripped) std::abort();
    double read = -1;
    if (!platform::Rounded15Digits(v, raw, rawK, &read) ||
        read != std::fabs(std::strtod(fromRaw.c_str(), nullptr)))
        std::abort();
    // the inline first step answers as the whole rounding
    uint64_t full = 0;
    int fullK = -1;
    double fullRead = -1;
    if (!platform::Rounded15DigitsInFull(v, full, fullK, &fullRead) || full != raw || fullK != rawK ||
        fullRead != read)
        std::abort();
    // so does it from a likely k: the right one, its neighbours, one more from the value
    for (const int guess :
         {rawK, rawK - 1, rawK + 1, static_cast<int>(static_cast<uint64_t>(std::fabs(v) * 7) % 20)}) {
        if (guess < 0 || guess > 19) continue;
        auto likely = static_cast<signed char>(guess);
        uint64_t got = 0;
        int gotK = -1;
        double gotRead = -1;
        if (!platform::Rounded15Digits(v, got, gotK, &gotRead, &likely) || got != raw || gotK != rawK ||
            gotRead != read)
            std::abort();
    }
}

// QuotientOfPowerOfTen against the division, bit for bit.
void CheckQuotient(uint64_t bits) {
    const uint64_t n = bits & ((uint64_t{1} << 53) - 1);
    const int k = static_cast<int>((bits >> 53) % 20);
    const double got = platform::QuotientOfPowerOfTen(n, k);
    const double want = static_cast<double>(n) / platform::kRoundingPowers[k];
    if (std::memcmp(&got, &want, sizeof got) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + 8 <= size; at += 8) {
        double v;
        std::memcpy(&v, data + at, sizeof v);
        Check(v);
        uint64_t bits;
        std::memcpy(&bits, data + at, sizeof bits);
        CheckQuotient(bits);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(std::strtod(text.c_str(), nullptr));
    return 0;
}
