#include "data/XdsSqlText.h"

#include <algorithm>
#include <map>
#include <utility>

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

namespace {

// A table name after a marker: its bytes [Start, End) in the text, of which the first Blanks are blanks.
struct TableName {
    size_t Start, End, Blanks;
};

// For every name, the first occurrence of its text outside literals other than at its own place (npos for
// none), found in one pass: the names' texts (after their blanks) go into a trie, and the trie is walked
// once from every position that follows a blank. A name's text holds no blank, so no two walks overlap.
std::vector<size_t> OtherOccurrences(const std::string& lower, const std::vector<bool>& mask,
                                     const std::vector<TableName>& names) {
    struct Wanted {
        size_t Blanks;
        size_t First = std::string::npos, Second = std::string::npos;  // the first two occurrences
    };
    struct Node {
        std::map<char, int> Next;
        std::vector<Wanted> Ends;  // the names whose text ends here, by blanks before it, ascending
    };
    std::vector<Node> trie(1);
    std::vector<std::pair<int, size_t>> where(names.size());  // trie node and index into its Ends
    for (size_t i = 0; i < names.size(); ++i) {
        int node = 0;
        for (size_t k = names[i].Start + names[i].Blanks; k < names[i].End; ++k) {
            auto [it, added] =
                trie[static_cast<size_t>(node)].Next.try_emplace(lower[k], static_cast<int>(trie.size()));
            if (added) trie.emplace_back();
            node = it->second;
        }
        auto& ends = trie[static_cast<size_t>(node)].Ends;
        auto at = std::find_if(ends.begin(), ends.end(),
                               [&](const Wanted& wanted) { return wanted.Blanks >= names[i].Blanks; });
        if (at == ends.end() || at->Blanks != names[i].Blanks) at = ends.insert(at, Wanted{names[i].Blanks});
        where[i] = {node, static_cast<size_t>(at - ends.begin())};
    }
    size_t blanks = 0;  // blanks outside literals right before r
    for (size_t r = 0; r < lower.size(); ++r) {
        if (blanks > 0) {
            int node = 0;
            for (size_t k = r; k < lower.size() && !mask[k]; ++k) {
                auto next = trie[static_cast<size_t>(node)].Next.find(lower[k]);
                if (next == trie[static_cast<size_t>(node)].Next.end()) break;
                node = next->second;
                for (Wanted& w : trie[static_cast<size_t>(node)].Ends) {
                    if (w.Blanks > blanks) break;
                    const size_t q = r - w.Blanks;
                    if (w.First == std::string::npos)
                        w.First = q;
                    else if (w.Second == std::string::npos)
                        w.Second = q;
                }
            }
        }
        blanks = (!mask[r] && lower[r] == ' ') ? blanks + 1 : 0;
    }
    std::vector<size_t> other(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const Wanted& w = trie[static_cast<size_t>(where[i].first)].Ends[where[i].second];
        other[i] = w.First == names[i].Start ? w.Second : w.First;
    }
    return other;
}

}  // namespace

std::string LowercaseTableNames(const std::string& sql, const std::string& marker) {
    if (marker.empty()) return sql;
    std::string s = BreaksToBlanks(sql);
    const std::vector<bool> mask = LiteralMask(s);
    const std::string lower = LowerCase(s);
    if (lower.size() < marker.size()) return s;
    std::vector<TableName> names;
    for (size_t p = lower.size() - marker.size() + 1; p-- > 0;) {
        if (!MatchOutside(lower, mask, p, marker)) continue;
        // Collect from the marker's trailing blank until, once something non-blank is held, a blank,
        // "(" or ")" comes, or the text ends.
        size_t start = p + marker.size() - 1, end = start, blanks = 0;
        bool held = false;
        while (end < lower.size()) {
            const char c = lower[end];
            if (held && (c == ' ' || c == '(' || c == ')')) break;
            if (mask[end]) break;  // a literal ends the name
            if (c != ' ') held = true;
            if (!held) ++blanks;
            ++end;
        }
        const std::string trimmed = Trim(lower.substr(start, end - start));
        if (trimmed.empty() || trimmed[0] == '(') continue;
        s.replace(start, end - start, lower, start, end - start);
        names.push_back(TableName{start, end, blanks});
    }
    // The first other occurrence of each name outside literals (a qualifier such as Orders.id). The
    // search over the trie needs the names to begin with blanks, as they do after a marker ending in one.
    const bool afterBlank = marker.back() == ' ';
    const std::vector<size_t> other =
        afterBlank ? OtherOccurrences(lower, mask, names) : std::vector<size_t>();
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t length = names[i].End - names[i].Start;
        size_t q = std::string::npos;
        if (afterBlank) {
            q = other[i];
        } else {
            const std::string name = lower.substr(names[i].Start, length);
            for (size_t at = 0; at + length <= lower.size() && q == std::string::npos; ++at)
                if (at != names[i].Start && MatchOutside(lower, mask, at, name)) q = at;
        }
        if (q != std::string::npos) s.replace(q, length, lower, q, length);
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
