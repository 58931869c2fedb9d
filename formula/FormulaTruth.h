#pragma once
// The truth of a formula's result, for the hosts that take a condition from a definition: the logical
// operators and comparisons answer "1" (true) and "0" (false); the session's flags and the emptiness tests
// answer "T" and "F".
#include <string>

// True for "1" and for "T" in either case; every other result ("0", "F", empty text, a number, an error's
// empty value) is false.
inline bool IsFormulaTrue(const std::string& value) {
    return value == "1" || value == "t" || value == "T";
}
