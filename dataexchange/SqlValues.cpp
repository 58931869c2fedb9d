#include "dataexchange/SqlValues.h"

#include <cctype>

#include "platform/Strings.h"

namespace dataexchange {

namespace {

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the literal that starts at s[0] ('\'' or 'N'/'n' then '\''), 0 when there is none.
size_t LiteralLength(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == 'N' || s[i] == 'n')) ++i;
    if (i >= s.size() || s[i] != '\'') return 0;
    for (++i; i < s.size(); ++i)
        if (s[i] == '\'') {
            if (i + 1 < s.size() && s[i + 1] == '\'')
                ++i;
            else
                return i + 1;
        }
    return 0;
}

size_t NumberLength(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t start = i;
    while (i < s.size() && Digit(s[i])) ++i;
    size_t digits = i - start;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const size_t frac = i;
        while (i < s.size() && Digit(s[i])) ++i;
        digits += i - frac;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const size_t exp = j;
        while (j < s.size() && Digit(s[j])) ++j;
        if (j == exp) return 0;
        i = j;
    }
    return i;
}

}  // namespace

bool IsSqlNumber(std::string_view s) {
    return !s.empty() && NumberLength(s) == s.size();
}

bool IsSqlLiteral(std::string_view s) {
    return !s.empty() && LiteralLength(s) == s.size();
}

bool IsSqlValueList(std::string_view s) {
    size_t i = 0;
    auto blanks = [&] {
        while (i < s.size() && s[i] == ' ') ++i;
    };
    while (true) {
        blanks();
        const std::string_view rest = s.substr(i);
        size_t n = LiteralLength(rest);
        if (n == 0) n = NumberLength(rest);
        if (n == 0) return false;
        i += n;
        blanks();
        if (i == s.size()) return true;
        if (s[i] != ',') return false;
        ++i;
    }
}

std::string AsSqlLiteral(const std::string& s) {
    return IsSqlLiteral(s) ? s : platform::QuotedStr(s);
}

}  // namespace dataexchange
