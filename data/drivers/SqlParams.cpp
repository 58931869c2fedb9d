#include "data/drivers/SqlParams.h"

#include <cctype>

#include "data/drivers/DriverUtil.h"

namespace db {
namespace {

bool IsNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80;
}

// The end (one past) of a quoted run that starts at `i` with `open` and closes with `close`; a doubled
// closing character stays inside. An unclosed run lasts to the end of the text.
size_t SkipQuoted(std::string_view s, size_t i, char close, bool backslashEscapes) {
    size_t j = i + 1;
    if (!backslashEscapes) {  // only the closing character ends the run: found by a search
        for (;; j += 2) {
            j = s.find(close, j);
            if (j == std::string_view::npos) return s.size();
            if (j + 1 >= s.size() || s[j + 1] != close) return j + 1;
        }
    }
    while (j < s.size()) {
        char c = s[j];
        if (backslashEscapes && c == '\\' && j + 1 < s.size()) {
            j += 2;
            continue;
        }
        if (c == close) {
            if (j + 1 < s.size() && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

// The end of a PostgreSQL dollar-quoted literal starting at `i` ("$tag$ ... $tag$"), or `i` when the text at
// `i` does not open one.
size_t SkipDollarQuoted(std::string_view s, size_t i) {
    size_t j = i + 1;
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') return i;  // $1 is a positional reference
    while (j < s.size() && s[j] != '$') {
        if (!IsNameChar(static_cast<unsigned char>(s[j]))) return i;
        ++j;
    }
    if (j >= s.size()) return i;
    std::string_view tag = s.substr(i, j - i + 1);
    size_t end = s.find(tag, j + 1);
    return end == std::string_view::npos ? s.size() : end + tag.size();
}

// The characters at which a quoted run, a comment, a dollar-quoted literal or a placeholder may begin;
// ParseSql passes over every other character without looking at it further.
struct RunOpeners {
    constexpr RunOpeners() {
        for (unsigned char c : std::string_view("'\"`[-/$:")) at[c] = true;
    }
    bool at[256] = {};
};
constexpr RunOpeners kOpensRun;

}  // namespace

ParsedSql ParseSql(std::string_view s, std::string_view kind, PlaceholderStyle style,
                   bool textOnlyWhenChanged) {
    const bool pg = kind == "postgre";
    const bool mysql = detail::IsMySqlKind(kind);
    const bool brackets = kind == "ms sql" || kind == "access";
    ParsedSql out;
    // The text is copied only up to a change: `kept` is where the input not yet copied starts.
    size_t kept = 0;
    auto change = [&](size_t from, size_t to, std::string_view replacement) {
        if (!out.changed) out.text.reserve(s.size() + 16);
        out.changed = true;
        out.text.append(s.substr(kept, from - kept)).append(replacement);
        kept = to;
    };
    size_t i = 0;
    while (i < s.size()) {
        // Plain characters are passed over in one run: only the characters of kOpensRun start anything.
        while (i < s.size() && !kOpensRun.at[static_cast<unsigned char>(s[i])]) ++i;
        if (i == s.size()) break;
        const char c = s[i];
        size_t end = i;
        if (c == '\'') {
            bool eString = pg && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') &&
                           !(i > 1 && IsNameChar(static_cast<unsigned char>(s[i - 2])));
            end = SkipQuoted(s, i, '\'', eString);
        } else if (c == '"') {
            end = SkipQuoted(s, i, '"', false);
        } else if (c == '`' && mysql) {
            end = SkipQuoted(s, i, '`', false);
        } else if (c == '[' && brackets) {
            size_t close = s.find(']', i + 1);
            end = close == std::string_view::npos ? s.size() : close + 1;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            size_t nl = s.find('\n', i);
            end = nl == std::string_view::npos ? s.size() : nl;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t close = s.find("*/", i + 2);
            end = close == std::string_view::npos ? s.size() : close + 2;
        } else if (c == '$' && pg && !(i > 0 && IsNameChar(static_cast<unsigned char>(s[i - 1])))) {
            end = SkipDollarQuoted(s, i);
        } else if (c == ':') {
            if (i + 1 < s.size() && s[i + 1] == ':') {
                if (!pg) change(i, i + 2, ":");
                i += 2;
                continue;
            }
            size_t j = i + 1;
            while (j < s.size() && IsNameChar(static_cast<unsigned char>(s[j]))) ++j;
            if (j > i + 1) {
                out.names.emplace_back(s.substr(i + 1, j - i - 1));
                switch (style) {
                    case PlaceholderStyle::Named:
                        break;
                    case PlaceholderStyle::Dollar:
                        change(i, j, "$" + std::to_string(out.names.size()));
                        break;
                    case PlaceholderStyle::Question:
                        change(i, j, "?");
                        break;
                }
                i = j;
                continue;
            }
        }
        i = end > i ? end : i + 1;
    }
    if (out.changed)
        out.text.append(s.substr(kept));
    else if (!textOnlyWhenChanged)
        out.text.assign(s);
    return out;
}

std::vector<std::string> ParamNames(std::string_view sql, std::string_view kind) {
    return ParseSql(sql, kind, PlaceholderStyle::Named, true).names;
}

std::vector<std::string> UniqueParamNames(std::string_view sql, std::string_view kind) {
    std::vector<std::string> unique;
    for (auto& n : ParamNames(sql, kind)) {
        bool seen = false;
        for (auto& u : unique)
            if (detail::SameTextAscii(u, n)) seen = true;
        if (!seen) unique.push_back(std::move(n));
    }
    return unique;
}

namespace detail {

std::string FirstWordOf(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() &&
           (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n' || sql[i] == '('))
        ++i;
    size_t end = i;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
    return LowerAscii(sql.substr(i, end - i));
}

bool ChangesSchema(std::string_view sql) {
    const std::string word = FirstWordOf(sql);
    return word == "create" || word == "alter" || word == "drop" || word == "rename" || word == "truncate";
}

bool CommitsImplicitly(std::string_view sql) {
    const std::string word = FirstWordOf(sql);
    if (!ChangesSchema(sql)) return false;
    if (word != "create" && word != "drop") return true;
    // "create temporary table" and "drop temporary table" leave the transaction open
    const size_t at = sql.find_first_not_of(" \t\r\n(");
    return FirstWordOf(sql.substr(at + word.size())) != "temporary";
}

void RefuseImplicitCommit(std::string_view sql, bool inTransaction) {
    if (!inTransaction || !CommitsImplicitly(sql)) return;
    std::string shown(sql.substr(0, 200));
    if (shown.size() < sql.size()) shown += "...";
    throw DbError("The statement \"" + shown +
                  "\" would commit the open transaction; it cannot run inside one on this database.");
}

bool IsQualifiedIdentifier(std::string_view name) {
    if (name.empty()) return false;
    bool partStart = true;
    for (char c : name) {
        if (c == '.') {
            if (partStart) return false;
            partStart = true;
            continue;
        }
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (partStart && !letter) return false;
        if (!letter && !digit && c != '$') return false;
        partStart = false;
    }
    return !partStart;
}

std::vector<const Param*> MatchParams(const std::vector<std::string>& names, const Params& params,
                                      bool distinctNames) {
    std::vector<const Param*> bound;
    bound.reserve(names.size());
    bool byPosition = !params.empty();
    for (auto& p : params)
        if (!p.name.empty()) byPosition = false;
    // While every parameter before k carried the name of its placeholder, and the names are distinct,
    // none of them has the name of placeholder k: a parameter k of that name is the first one.
    bool inOrder = distinctNames;
    for (size_t k = 0; k < names.size(); ++k) {
        const Param* found = nullptr;
        if (byPosition) {
            if (k < params.size()) found = &params[k];
        } else if (inOrder && k < params.size() && SameTextAscii(params[k].name, names[k])) {
            found = &params[k];
        } else {
            inOrder = false;
            for (auto& p : params)
                if (SameTextAscii(p.name, names[k])) {
                    found = &p;
                    break;
                }
        }
        if (!found) throw DbError("No value for parameter '" + names[k] + "'");
        bound.push_back(found);
    }
    return bound;
}

bool DistinctNames(const std::vector<std::string>& names) {
    for (size_t k = 0; k < names.size(); ++k)
        for (size_t j = 0; j < k; ++j)
            if (SameTextAscii(names[j], names[k])) return false;
    return true;
}

}  // namespace detail

int IDbResult::FindColumn(std::string_view name) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (detail::SameTextAscii(ColumnAt(i).name, name)) return i;
    return -1;
}

}  // namespace db
