#pragma once
// Checks of values that go into the text of a statement: numbers as SQL writes them, single-quoted
// literals (with an optional national-character prefix), and comma lists of both.
#include <string>
#include <string_view>

namespace dataexchange {

// An optional sign, digits with an optional decimal point, and an optional exponent.
bool IsSqlNumber(std::string_view s);
// One single-quoted literal with its inner quotes doubled, optionally prefixed by N.
bool IsSqlLiteral(std::string_view s);
// A comma list of numbers and literals (blanks around the items allowed).
bool IsSqlValueList(std::string_view s);
// The value as one quoted literal: kept when it is one already, quoted with its quotes doubled otherwise.
std::string AsSqlLiteral(const std::string& s);

}  // namespace dataexchange
