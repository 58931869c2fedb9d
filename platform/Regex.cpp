/*
 * Wraps PCRE2 for searching, replacing and splitting UTF-8 text. The constructor compiles the
 * pattern once into Impl; the matching methods create their own MatchData, call Impl::Run and let
 * ToMatch copy the result into strings. Split is built on Matches, while Replace leaves both the
 * search and the substitution to PCRE2. Offsets and lengths count bytes, not characters. Compile
 * and match errors raise ERegularExpressionError, whereas finding nothing is an ordinary result.
 */
#include "platform/Regex.h"

// Must come before the include: it maps the generic pcre2_ names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace platform {

namespace {

std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

// Owns the match data made for a pattern.
struct MatchData {
    // Sized from the pattern, so there is room for each of its groups and pcre2_match has no
    // reason to return 0 for too few places.
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {
        if (data == nullptr) throw ERegularExpressionError("Out of memory for a regular expression match");
    }
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* data;
};

// Steps over UTF-8 continuation bytes (10xxxxxx), because PCRE2 rejects a start inside a
// character. For "é" (C3 A9) offset 0 gives 2. At the end of the text the result is past its size,
// which ends the loop in Matches.
std::size_t NextCharacter(const std::string& s, std::size_t offset) {
    ++offset;
    while (offset < s.size() && (static_cast<unsigned char>(s[offset]) & 0xC0) == 0x80) ++offset;
    return offset;
}

}  // namespace

// Owns the compiled pattern.
struct TRegEx::Impl {
    pcre2_code* code = nullptr;
    // Also runs when compiling failed; pcre2_code_free ignores a null pointer.
    ~Impl() { pcre2_code_free(code); }

    // Runs one match; false when there is none, throws on a matching error.
    bool Run(const std::string& subject, std::size_t start, MatchData& md, uint32_t flags = 0) const {
        // The whole subject is passed with a start offset, not a cut-off piece, so "^" and
        // lookbehind still see the text before start.
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, flags,
                             md.data, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) return false;
        // Reached, for example, for a subject that is not valid UTF-8 or when a match limit is
        // exceeded.
        if (rc < 0) throw ERegularExpressionError("Regular expression match failed: " + ErrorText(rc));
        return true;
    }

    TMatch ToMatch(const std::string& subject, MatchData& md) const {
        TMatch m;
        const uint32_t count = pcre2_get_ovector_count(md.data);
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md.data);
        uint32_t groups = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
        // Groups gets an entry for each group of the pattern, matched or not, so an index equals
        // the group number. "(a)|(b)" on "b" gives entry 0 "b", entry 1 without success and entry
        // 2 "b".
        for (uint32_t i = 0; i <= groups; ++i) {
            TGroup g;
            if (i < count && ovector[2 * i] != PCRE2_UNSET) {
                g.Success = true;
                g.Offset = ovector[2 * i];
                g.Length = ovector[2 * i + 1] - ovector[2 * i];
                g.Value = subject.substr(g.Offset, g.Length);
            }
            m.Groups.push_back(std::move(g));
        }
        // The match itself is a group too: its own fields repeat entry 0.
        static_cast<TGroup&>(m) = m.Groups[0];
        return m;
    }
};

TRegEx::TRegEx(const std::string& pattern, unsigned options) : impl_(std::make_unique<Impl>()) {
    // These two line options are independent: PCRE2_MULTILINE lets "^" and "$" match at line
    // breaks, PCRE2_DOTALL lets "." match a line break.
    uint32_t flags = PCRE2_UTF;
    if (options & roIgnoreCase) flags |= PCRE2_CASELESS;
    if (options & roMultiLine) flags |= PCRE2_MULTILINE;
    if (options & roSingleLine) flags |= PCRE2_DOTALL;
    if (options & roExtended) flags |= PCRE2_EXTENDED;
    int error = 0;
    PCRE2_SIZE offset = 0;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error,
                                &offset, nullptr);
    if (impl_->code == nullptr)
        throw ERegularExpressionError(ErrorText(error) + " at offset " + std::to_string(offset) + " of \"" +
                                      pattern + "\"");
}

// Defined here because destroying or moving impl_ needs the complete Impl. A moved-from object
// holds no pattern and may only be destroyed or assigned to.
TRegEx::~TRegEx() = default;
TRegEx::TRegEx(TRegEx&&) noexcept = default;
TRegEx& TRegEx::operator=(TRegEx&&) noexcept = default;

bool TRegEx::IsMatch(const std::string& subject) const {
    MatchData md(impl_->code);
    return impl_->Run(subject, 0, md);
}

TMatch TRegEx::Match(const std::string& subject, std::size_t start) const {
    // A start equal to the size is allowed, since an empty match can still be found there.
    if (start > subject.size()) return TMatch();
    MatchData md(impl_->code);
    if (!impl_->Run(subject, start, md)) return TMatch();
    return impl_->ToMatch(subject, md);
}

std::vector<TMatch> TRegEx::Matches(const std::string& subject) const {
    std::vector<TMatch> all;
    MatchData md(impl_->code);
    std::size_t start = 0;
    while (start <= subject.size() && impl_->Run(subject, start, md)) {
        TMatch m = impl_->ToMatch(subject, md);
        // An empty match must move on by a character or the loop would find it forever. "a*" on
        // "baac" gives empty at 0, "aa" at 1, empty at 3 and empty at 4.
        start = m.Length == 0 ? NextCharacter(subject, m.Offset) : m.Offset + m.Length;
        all.push_back(std::move(m));
    }
    return all;
}

// In the replacement "$1" inserts a group and "$$" a dollar sign; a group that took no part
// inserts nothing. Without a match the subject comes back unchanged.
std::string TRegEx::Replace(const std::string& subject, const std::string& replacement, bool all) const {
    uint32_t flags = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    if (all) flags |= PCRE2_SUBSTITUTE_GLOBAL;
    std::string out(subject.size() + replacement.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = out.size();
        int rc =
            pcre2_substitute(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                             flags, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data()),
                             replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc == PCRE2_ERROR_NOMEMORY) {
            // With the overflow flag PCRE2 has set length to the size it needs, so the second
            // attempt has room.
            out.assign(length + 1, '\0');
            continue;
        }
        if (rc < 0) throw ERegularExpressionError("Regular expression replace failed: " + ErrorText(rc));
        // On success length leaves out the terminating zero.
        out.resize(length);
        return out;
    }
    throw ERegularExpressionError("Regular expression replace failed");
}

std::vector<std::string> TRegEx::Split(const std::string& subject) const {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (const TMatch& m : Matches(subject)) {
        // An empty match at either edge would only add an empty piece: an empty pattern splits
        // "abc" into "a", "b", "c". Separators with text do give empty pieces, so "," splits
        // "a,,b" into "a", "", "b".
        if (m.Length == 0 && (m.Offset == 0 || m.Offset == subject.size())) continue;
        pieces.push_back(subject.substr(from, m.Offset - from));
        from = m.Offset + m.Length;
    }
    pieces.push_back(subject.substr(from));
    return pieces;
}

// Compiles the pattern on each call; for repeated use keep a TRegEx object.
bool TRegEx::IsMatch(const std::string& subject, const std::string& pattern, unsigned options) {
    return TRegEx(pattern, options).IsMatch(subject);
}

std::string TRegEx::ReplacePattern(const std::string& subject, const std::string& pattern,
                                   const std::string& replacement, unsigned options) {
    return TRegEx(pattern, options).Replace(subject, replacement);
}

}  // namespace platform
