/*
 * Edits and reads SQL as plain text, without parsing its grammar and without running it.
 * AnalyseSource either flags a query that carries dynamic-filter markers, the kind
 * ReplaceDynamicFilterMarkers rewrites, or names the table and column to search, and
 * ChangeWhereCondition puts a finished condition into a where clause. Separately,
 * ReplaceBraceMacros finds each macro, has InsideQuotes judge the place where it stands and
 * MacroLiteral write the value to suit. Many keyword searches run on a lower-cased copy and use
 * the positions found in the original, so lower-casing must not change the length. Nothing is kept
 * between calls.
 */
#include "services/ChoiceSql.h"

#include "dataexchange/SqlValues.h"
#include "platform/Exception.h"
#include "platform/Strings.h"

using namespace platform;

namespace choicesql {

namespace {

void Say(const TTraceFn& trace, const std::string& line) {
    if (trace) trace(line);
}

bool IsDelimiter(char c) {
    return c == ' ' || c == '\r' || c == '(' || c == ')' || c == ',';
}

// The first of the words (lower-cased) in lower at or after from; npos when none.
size_t FirstOf(const std::string& lower, size_t from, std::initializer_list<const char*> words) {
    // npos is the largest size_t, so a word that is not found never passes at < best.
    size_t best = std::string::npos;
    for (const char* w : words) {
        const size_t at = lower.find(w, from);
        if (at < best) best = at;
    }
    return best;
}

std::string WithWhereClause(const std::string& block, const std::string& clause) {
    const size_t at = FirstOf(LowerCase(block), 0, {"group by ", "order by "});
    if (at == std::string::npos) return block + clause;
    return block.substr(0, at) + clause + block.substr(at);
}

}  // namespace

std::string ChangeWhereCondition(const std::string& sql, const std::string& cond, const TTraceFn& trace) {
    const std::string lower = LowerCase(sql);
    if (lower.find("where") != std::string::npos) {
        Say(trace, "Changing where condition");
        std::string out, word;
        out.reserve(sql.size() + cond.size() + 8);
        int depth = 0;
        for (char c : sql) {
            if (!IsDelimiter(c)) {
                word += c;
                out += c;
                continue;
            }
            Say(trace, "Last Word : " + word);
            if (c == '(') ++depth;
            // The floor of 0 keeps a stray ")" from making later outer text look nested.
            if (c == ')' && depth > 0) --depth;
            // The depth is already updated here, so a where inside a subquery is passed over. A
            // line feed is no delimiter: after "\r\n" it becomes the start of the next word, and
            // Trim takes it off before the comparison. The condition ends in "and ", which joins
            // it to the one that follows: "where a = 1" with "b = 2 and " reads where b = 2 and a
            // = 1, apart from extra blanks.
            out += c;
            // Every where of the outer query gets the condition: each select block of a union is searched.
            if (depth == 0 && LowerCase(Trim(word)) == "where") out += " " + cond + " " + std::string(1, c);
            word.clear();
        }
        return out;
    }
    // Cuts the closing "and " off, as no condition follows: "b = 2 and " becomes "b = 2 ". The
    // blank that stays separates the clause from an "order by" or "union" after it.
    const std::string clause =
        " where " + (cond.size() >= 4 ? cond.substr(0, cond.size() - 4) : std::string());
    std::string out;
    size_t from = 0;
    for (;;) {
        // Each pass adds the clause to one select block and copies the text from "union" up to the
        // next "select" unchanged, so "union all" survives. The last block, or the only one, is
        // handled by the return after the loop.
        const size_t u = lower.find("union ", from);
        if (u == std::string::npos) break;
        out += WithWhereClause(sql.substr(from, u - from), clause);
        size_t next = lower.find("select ", u);
        if (next == std::string::npos) next = sql.size();
        out += sql.substr(u, next - u);
        from = next;
    }
    return out + WithWhereClause(sql.substr(from), clause);
}

TSource AnalyseSource(const std::string& sql, const std::string& sourceField, const std::string& sourceTable,
                      const TTraceFn& trace) {
    TSource s;
    const std::string lower = LowerCase(sql);
    // Tested before everything else, so a marker wins over " dual". Table and field stay empty in
    // this case.
    if (lower.find("{dynamicfilter") != std::string::npos) {
        s.dynamicFilter = true;
        return s;
    }
    if (lower.find(" dual") != std::string::npos) {
        s.table = "dual";
        return s;
    }
    if (!sourceField.empty()) {
        s.field = sourceField;
        Say(trace, "Source Field : " + s.field);
        const std::string lf = LowerCase(s.field);
        // With field "name", "select c.name, c.id from customer c" has ".name" at 8, so letter is
        // 9. The walk back from the dot stops at the blank before "c", and the table becomes the
        // qualifier "c", as conditions on this query must use the alias.
        size_t p = lower.find("." + lf);  // 0-based position of the "."
        size_t letter = std::string::npos;
        if (p != std::string::npos) {
            letter = p + 1;
        } else if ((p = lower.find(lf + ",")) != std::string::npos) {
            letter = p;
        }
        if (letter != std::string::npos && letter >= 1 && sql[letter - 1] == '.') {
            size_t start = letter - 1;
            while (start > 0 && sql[start - 1] != ' ' && sql[start - 1] != ',') --start;
            const std::string qualifier = Trim(sql.substr(start, letter - 1 - start));
            if (!qualifier.empty()) s.table = qualifier;
        }
    } else {
        // Without a source field the first selected column counts: "select c.name as title, c.id"
        // is cut at the comma, loses "select" and gives the alias "title".
        size_t end = sql.find(',');
        if (end == std::string::npos) end = lower.find("from");
        std::string first = sql.substr(0, end);
        const size_t sel = LowerCase(first).find("select");
        first = sel == std::string::npos ? first : first.substr(sel + 6);
        s.field = Trim(first);
        const size_t as = LowerCase(s.field).find("as ");
        if (as != std::string::npos) s.field = Trim(s.field.substr(as + 2));
        Say(trace, "Source Field : " + s.field);
        const size_t dot = s.field.find('.');
        // A qualified column in a query with a where yields only its qualifier: "c.name" gives
        // table "c" and an empty field, although the trace has just shown the full name.
        if (lower.find("where") != std::string::npos && dot != std::string::npos) {
            s.table = s.field.substr(0, dot);
            s.field.clear();
        }
    }
    if (s.table.empty()) {
        s.table = sourceTable;
        // A name with a schema loses it and is used directly; the from clause is not read then.
        if (const size_t dot = s.table.find('.'); dot != std::string::npos) {
            s.table = s.table.substr(dot + 1);
        } else {
            const size_t from = lower.find("from");
            std::string text = from == std::string::npos ? std::string() : Trim(lower.substr(from + 5));
            size_t cut = text.find("where");
            if (cut == std::string::npos) cut = text.find("order");
            if (cut == std::string::npos) cut = text.find("union");
            text = Trim(text.substr(0, cut));
            // Looks for an alias after the table: "customer c" with table "customer" gives "c",
            // while "customer" alone keeps its name. When the table is not in the from text, or
            // none was given, the whole from text becomes the table.
            const size_t at = s.table.empty() ? std::string::npos : text.find(s.table);
            if (at == std::string::npos) {
                s.table = text;
            } else {
                // The min keeps substr in range when the table name ends the text, where the
                // position after the skipped blank would lie one past the end.
                const std::string rest = Trim(text.substr(std::min(text.size(), at + s.table.size() + 1)));
                if (!rest.empty()) s.table = rest;
            }
        }
    }
    return s;
}

TCondKind ClassifyCond(const std::string& cond, bool strict) {
    if (cond.empty() || cond == "starts with" || cond == "ends with" || cond == "contains")
        return TCondKind::Like;
    if (cond == "between") return TCondKind::Between;
    // The comparison is exact, so cond must arrive trimmed and lower-cased. "LIKE" would raise
    // under strict and otherwise count as a contains search.
    for (const char* op : {"=", "<>", "!=", "<", "<=", ">", ">=", "like"})
        if (cond == op) return TCondKind::Operator;
    if (strict) throw Exception("Invalid search condition " + cond);
    return TCondKind::Like;
}

std::string LikeEscaped(const std::string& value) {
    return StringReplace(value, "\\", "\\\\", rfReplaceAll);
}

std::string LikePattern(const std::string& cond, const std::string& value) {
    // The backslashes are doubled before the wildcards are added: "contains" with a\b gives
    // %a\\b%.
    const std::string v = LikeEscaped(value);
    if (cond == "starts with") return v + "%";
    if (cond == "ends with") return "%" + v;
    return "%" + v + "%";
}

// Returns the argument itself, not a copy, so the result must not outlive name.
const std::string& CheckedColumn(const std::string& name) {
    if (!IsValidIdent(name, true) || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string::npos)
        throw Exception("Invalid column name " + name);
    return name;
}

std::string ReplaceDynamicFilterMarkers(
    const std::string& sql, const std::function<std::string(int, const std::string&)>& condition) {
    std::string s = sql;
    size_t from = 0;
    for (int k = 1;; ++k) {
        const size_t open = LowerCase(s).find("{dynamicfilter", from);
        if (open == std::string::npos) break;
        const size_t close = s.find('}', open);
        if (close == std::string::npos) break;
        const std::string marker = s.substr(open, close - open + 1);
        // The whole current text is tested, including what earlier passes inserted. Of two markers
        // in a query without a where, the first therefore gets " where " and the second " and ".
        const std::string prefix = LowerCase(s).find("where") == std::string::npos ? " where " : " and ";
        const std::string replacement = prefix + condition(k, marker);
        s.replace(open, marker.size(), replacement);
        // Continues behind the inserted text, so a marker inside a condition is not expanded. The
        // text is lower-cased anew on each pass because the replacement shifts positions.
        from = open + replacement.size();
    }
    return s;
}

std::string DynamicFilterCondition(const std::string& L, const std::string& col, TCondKind kind,
                                   const std::string& cond) {
    // Both sides go through L, so the comparison ignores case and a text equality reads
    // lower(c.name) = lower( :qop_dynamicfilter ). Only Between uses the second parameter, which
    // the caller then has to bind too. The operator "like" falls through to the last return to get
    // its escape clause.
    const std::string lowered = L + "(" + CheckedColumn(col) + ")";
    if (kind == TCondKind::Between)
        return lowered + " between " + L + "( :qop_dynamicfilter ) and " + L + "( :qop_dynamicfilter2 )";
    if (kind == TCondKind::Operator && cond != "like")
        return lowered + " " + cond + " " + L + "( :qop_dynamicfilter )";
    return lowered + " like " + L + "( :qop_dynamicfilter )" + kLikeEscape;
}

bool InsideQuotes(const std::string& sql, size_t at) {
    char open = 0;  // the quote character of the literal or quoted name the scan is in
    for (size_t i = 0; i < at && i < sql.size(); ++i) {
        const char c = sql[i];
        // Other quote characters inside an open literal are ignored, so the double quote in 'a"b'
        // opens nothing. The character at position at is itself not scanned.
        if (open == 0 && (c == '\'' || c == '"' || c == '`'))
            open = c;
        else if (open == c)
            open = 0;  // a doubled quote closes and opens again
    }
    if (open == '"' || open == '`') throw Exception("A value cannot stand inside a quoted name");
    return open == '\'';
}

std::string MacroLiteral(const TMacroValue& v, bool inQuotes) {
    auto one = [&](const std::string& item) -> std::string {
        switch (v.type) {
            case TMacroType::Number: {
                const std::string n = Trim(item);
                if (!dataexchange::IsSqlNumber(n))
                    throw EConvertError("'" + item + "' is not a valid floating point value");
                return n;
            }
            case TMacroType::Date:
                // Inside quotes the date text stands alone, since an expression there would be
                // read as part of the literal.
                if (inQuotes) return item;
                return StringReplace(v.dateExpression, ":value", item, rfReplaceAll);
            case TMacroType::Text:
                break;
        }
        // it's becomes 'it''s' outside quotes and it''s inside them, where the query's own quotes
        // enclose it.
        const std::string doubled = StringReplace(item, "'", "''", rfReplaceAll);
        return inQuotes ? doubled : "'" + doubled + "'";
    };
    if (!v.list) {
        const std::string item = v.items.empty() ? std::string() : v.items.front();
        // An empty value puts nothing in the text.
        if (item.empty()) return std::string();
        return one(item);
    }
    std::string out;
    for (const std::string& item : v.items) {
        // Inside quotes the separator closes one literal and opens the next: items x and y in
        // '{m*}' give 'x','y'. Numbers take a plain comma in either place.
        if (!out.empty()) out += inQuotes && v.type != TMacroType::Number ? "','" : ",";
        out += v.type == TMacroType::Number && Trim(item).empty() ? "0" : one(item);
    }
    // An empty list still leaves one value, so that "in (...)" stays valid SQL; inside quotes the
    // surrounding pair already forms the ''.
    if (out.empty()) return v.type == TMacroType::Number ? "0" : (inQuotes ? "" : "''");
    return out;
}

std::string ReplaceBraceMacros(const std::string& sql,
                               const std::function<TMacroValue(const std::string&)>& lookup,
                               bool strictBraces) {
    std::string s = sql;
    size_t from = 0;
    for (;;) {
        const size_t open = s.find('{', from);
        if (open == std::string::npos) break;
        const size_t close = s.find('}', open + 1);
        if (close == std::string::npos) {
            if (strictBraces) throw EDatabaseError("Invalid SQL");
            break;
        }
        // InsideQuotes scans the text with the earlier literals already in it. Their doubled
        // quotes close and open again, so they do not upset the state for later macros.
        const std::string literal =
            MacroLiteral(lookup(Trim(s.substr(open + 1, close - open - 1))), InsideQuotes(s, open));
        s.replace(open, close - open + 1, literal);
        from = open + literal.size();
    }
    return s;
}

std::vector<std::string> DependentFieldNames(const TXMLNode& a58) {
    std::vector<std::string> names;
    if (!a58) return names;
    if (a58.IsTextElement()) {
        for (const std::string& item : SplitString(a58.Text(), ",")) {
            const std::string t = Trim(item);
            // The item "fcity" gives "city"; other type letters and a bare "f" are skipped.
            if (t.size() > 1 && t[0] == 'f') names.push_back(Trim(t.substr(1)));
        }
        return names;
    }
    for (const TXMLNode& c : a58.ChildElements())
        if (c.NodeName() == "f")
            for (const std::string& item : SplitString(c.Text(), ","))
                if (!Trim(item).empty()) names.push_back(Trim(item));
    return names;
}

}  // namespace choicesql
