#pragma once
// Four-decimal fixed-point numbers of the report totals: a value held as an integer count of
// ten-thousandths, read from number text with rounding half away from zero, written in the shortest form
// (no trailing zeros, no decimal point for a whole number). Sums of grouped lines and the division of a
// grand total by the report's factor work in this form, so that they do not drift with binary fractions.
#include <cstdint>
#include <optional>
#include <string>

namespace iviews {

// The value of `text` (blanks around it ignored; "" is 0) in ten-thousandths, or nothing when the text is
// not a number or does not fit.
std::optional<int64_t> ReadFixed4(const std::string& text);

// The shortest text of a value in ten-thousandths: "12.5", "-0.0001", "3".
std::string Fixed4Text(int64_t value);

// value / divisor in ten-thousandths, rounded half away from zero; the divisor is not 0.
int64_t DivideFixed4(int64_t value, int64_t divisor);

}  // namespace iviews
