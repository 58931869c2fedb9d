#include "data/XdsSqlText.h"

#include "platform/Strings.h"

using namespace platform;

namespace xdstext {
namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Whether `lower` (already lower case) holds `needle` at `pos`, and no byte of the match is in a literal.
bool MatchOutside(const std::string& lower, const std::vector<bool>& mask, size_t pos,
                  const std::string& needle) {
    if (pos + needle.size() > lower.size()) return false;
    for (size_t i = 0; i < needle.size(); ++i)
        if (mask[pos + i] || lower[pos + i] != needle[i]) return false;
    return true;
}

std::string BreaksToBlanks(const std::string& sql) {
    const std::vector<bool> mask = LiteralMask(sql);
    std::string out = sql;
    for (size_t i = 0; i < out.size(); ++i)
        if (!mask[i] && (out[i] == '\r' || out[i] == '\n')) out[i] = ' ';
    return out;
}

}  // namespace

std::vector<bool> LiteralMask(const std::string& sql) {
    std::vector<bool> mask(sql.size(), false);
    bool in = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '\'') {
            mask[i] = true;
            if (in && i + 1 < sql.size() && sql[i + 1] == '\'') {
                mask[++i] = true;  // a doubled quote inside a literal
                continue;
            }
            in = !in;
            continue;
        }
        mask[i] = in;
    }
    return mask;
}

std::string LowercaseTableNames(const std::string& sql, const std::string& marker) {
    if (marker.empty()) return sql;
    std::string s = BreaksToBlanks(sql);
    const std::vector<bool> mask = LiteralMask(s);
    std::string lower = LowerCase(s);
    if (lower.size() < marker.size()) return s;
    for (size_t p = lower.size() - marker.size() + 1; p-- > 0;) {
        if (!MatchOutside(lower, mask, p, marker)) continue;
        // Collect from the marker's trailing blank until, once something non-blank is held, a blank,
        // "(" or ")" comes, or the text ends.
        size_t start = p + marker.size() - 1, end = start;
        bool held = false;
        while (end < lower.size()) {
            const char c = lower[end];
            if (held && (c == ' ' || c == '(' || c == ')')) break;
            if (mask[end]) break;  // a literal ends the name
            if (c != ' ') held = true;
            ++end;
        }
        const std::string name = lower.substr(start, end - start);
        const std::string trimmed = Trim(name);
        if (trimmed.empty() || trimmed[0] == '(') continue;
        s.replace(start, name.size(), name);
        // The first other occurrence of the name outside literals (a qualifier such as Orders.id).
        for (size_t q = 0; q + name.size() <= lower.size(); ++q) {
            if (q == start) continue;
            if (MatchOutside(lower, mask, q, name)) {
                s.replace(q, name.size(), name);
                break;
            }
        }
    }
    return s;
}

std::string NormaliseBlanks(const std::string& sql) {
    const std::string s = BreaksToBlanks(sql);
    const std::vector<bool> mask = LiteralMask(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (!mask[i] && c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
    size_t lead = 0;
    while (lead < out.size() && static_cast<unsigned char>(out[lead]) <= ' ') ++lead;
    return out.substr(lead);
}

std::string WrapPlaceholder(const std::string& sql, const std::string& placeholder,
                            const std::string& replacement) {
    const std::vector<bool> mask = LiteralMask(sql);
    std::string out;
    out.reserve(sql.size() + replacement.size());
    size_t i = 0;
    while (i < sql.size()) {
        bool match =
            !placeholder.empty() && i + placeholder.size() <= sql.size() && (i == 0 || sql[i - 1] != ':');
        for (size_t k = 0; match && k < placeholder.size(); ++k)
            if (mask[i + k] || Lower(sql[i + k]) != placeholder[k]) match = false;
        if (match) {
            const size_t after = i + placeholder.size();
            const bool alone = after == sql.size() || sql[after] == ',' || sql[after] == ')' ||
                               sql[after] == ' ' || sql[after] == '\r' || sql[after] == '\n' ||
                               sql[after] == '\t';
            if (alone) {
                out += replacement;
            } else {
                out.append(sql, i, placeholder.size());
            }
            i = after;
            continue;
        }
        out += sql[i++];
    }
    return out;
}

bool ContainsOutsideLiterals(const std::string& sql, const std::string& needle) {
    if (needle.empty()) return true;
    const std::vector<bool> mask = LiteralMask(sql);
    const std::string lower = LowerCase(sql);
    for (size_t p = 0; p + needle.size() <= lower.size(); ++p)
        if (MatchOutside(lower, mask, p, needle)) return true;
    return false;
}

}  // namespace xdstext
