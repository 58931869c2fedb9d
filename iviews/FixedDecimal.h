#pragma once
// Four-decimal fixed-point numbers of the report totals: a value held as an integer count of
// ten-thousandths, read from number text with rounding half away from zero, written in the shortest form
// (no trailing zeros, no decimal point for a whole number). Sums of grouped lines and the division of a
// grand total by the report's factor work in this form, so that they do not drift with binary fractions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace iviews {

// The value of `text` (blanks around it ignored; "" is 0) in ten-thousandths, or nothing when the text is
// not a number or does not fit.
std::optional<int64_t> ReadTenThousandths(const std::string& text);

// The value of plain decimal text ([-]digits[.digits], at most four decimals, below 10^10 in size) in
// ten-thousandths; nothing for any other text (blanks, exponents, more decimals, a negative zero). Sums
// of such values have at most 15 significant digits, so their exact text is the one the general number
// form gives for the floating-point sum.
std::optional<int64_t> ReadExactTenThousandths(std::string_view text);

// The shortest text of a value in ten-thousandths: "12.5", "-0.0001", "3".
std::string TenThousandthsText(int64_t value);

// a + b in the general number form (15 significant digits) of the process's number settings; plain
// decimal texts are added exactly, which gives the same text without the binary round trip. Text that is
// not a number raises the conversion error.
std::string SumText(const std::string& a, const std::string& b);

// SumText(a, b), with the exact values of a and b given where they are known (nothing: read from the
// text). `sum` is set to the exact sum when the answer reads back as it (ReadExactTenThousandths), else to
// nothing.
std::string SumKnown(std::optional<int64_t> x, const std::string& a, std::optional<int64_t> y,
                     const std::string& b, std::optional<int64_t>& sum);

// a + b written with exactly `decimals` decimals ("12.50" for 2), when both are plain decimal texts (as
// ReadExactTenThousandths reads them) whose sum needs no more decimals than that; nothing otherwise.
std::optional<std::string> SumWithDecimals(std::string_view a, std::string_view b, int decimals);

// value / divisor in ten-thousandths, rounded half away from zero; the divisor is not 0.
int64_t DivideRoundingHalfAway(int64_t value, int64_t divisor);

}  // namespace iviews
