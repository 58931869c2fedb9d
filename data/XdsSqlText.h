#pragma once
// Rewrites of statement text that the dataset applies before a statement runs: lower-casing the table
// names after a keyword, blank normalisation and date-placeholder wrapping. Every rewrite works only on
// text outside single-quoted literals ('...' with '' doubling): a literal reaches the server unchanged.
#include <string>
#include <vector>

namespace xdstext {

// One flag per byte of `sql`: true where the byte belongs to a single-quoted literal (quotes included).
std::vector<bool> LiteralMask(const std::string& sql);

// The table name after every occurrence of `marker` (a lower-case keyword with blanks around it, such as
// " from ") is lower-cased, and so is the first other occurrence of the same name; a name that opens a
// sub-query ("(") is left alone. Line breaks outside literals become blanks first.
std::string LowercaseTableNames(const std::string& sql, const std::string& marker);

// Line breaks outside literals become blanks, the text is trimmed, and runs of blanks outside literals
// become one blank.
std::string NormaliseBlanks(const std::string& sql);

// Replaces every occurrence of the placeholder `placeholder` (":name", lower case) outside literals that
// stands alone (followed by ",", ")", a blank, a line break or the end; not part of "::") by `replacement`.
// The search ignores ASCII case.
std::string WrapPlaceholder(const std::string& sql, const std::string& placeholder,
                            const std::string& replacement);

// Whether `needle` (lower case) occurs outside literals in `sql`, ignoring ASCII case.
bool ContainsOutsideLiterals(const std::string& sql, const std::string& needle);

}  // namespace xdstext
