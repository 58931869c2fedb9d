#pragma once
// Regular expressions over PCRE2 in UTF-8 mode. "." does not match line breaks unless roSingleLine.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace platform {

class ERegularExpressionError : public Exception {
    using Exception::Exception;
};

enum TRegExOption : unsigned {
    roNone = 0,
    roIgnoreCase = 1,
    roMultiLine = 2,   // "^" and "$" at line breaks
    roSingleLine = 4,  // "." matches line breaks too
    roExtended = 8,    // blanks and comments in the pattern
};

struct TGroup {
    bool Success = false;
    std::size_t Offset = 0;  // 0-based byte offset in the subject
    std::size_t Length = 0;  // bytes
    std::string Value;
    std::size_t Index() const { return Offset + 1; }  // 1-based, as the 1-based string helpers count
};

struct TMatch : TGroup {
    // Groups[0] is the whole match, then the capture groups in pattern order.
    std::vector<TGroup> Groups;
};

class TRegEx {
public:
    // Throws ERegularExpressionError with PCRE2's message and the pattern offset.
    explicit TRegEx(const std::string& pattern, unsigned options = roNone);
    ~TRegEx();
    TRegEx(TRegEx&&) noexcept;
    TRegEx& operator=(TRegEx&&) noexcept;
    TRegEx(const TRegEx&) = delete;
    TRegEx& operator=(const TRegEx&) = delete;

    bool IsMatch(const std::string& subject) const;
    // The first match at or after the byte offset start; Success false when there is none.
    TMatch Match(const std::string& subject, std::size_t start = 0) const;
    // Every match, left to right; an empty match moves on by one character.
    std::vector<TMatch> Matches(const std::string& subject) const;
    // Replaces every match (or only the first). The replacement may refer to groups as $1, ${1},
    // ${name}; "$$" is a dollar sign.
    std::string Replace(const std::string& subject, const std::string& replacement, bool all = true) const;
    // Pieces between the matches.
    std::vector<std::string> Split(const std::string& subject) const;

    static bool IsMatch(const std::string& subject, const std::string& pattern, unsigned options = roNone);
    static std::string ReplacePattern(const std::string& subject, const std::string& pattern,
                                      const std::string& replacement, unsigned options = roNone);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
