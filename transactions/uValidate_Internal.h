#pragma once
// Text helpers the validator's source files share.
#include <string>

class TXDS;

namespace validate {

// Optional sign, digits with at most one decimal point, an optional exponent; nothing else.
bool IsNumberText(const std::string& s);
// A comma list of single-quoted literals whose inner quotes are doubled (blanks around the commas).
bool IsQuotedList(const std::string& s);
// s with its single quotes (singles) and double quotes (doubles) doubled.
std::string DoubleQuotes(const std::string& s, bool singles, bool doubles);

// The statement of a dataset: the command text of its client dataset when it is buffered.
std::string CommandText(TXDS& q);
void SetCommandText(TXDS& q, const std::string& text);
// Whether the dataset holds an open result (its client dataset's, when buffered).
bool IsOpen(TXDS& q);

}  // namespace validate
