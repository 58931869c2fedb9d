// Readers of the action engine's task nodes and script arguments for the form data object's handlers,
// and the record finder's two conditions.
#include "services/ActionTaskNodes.h"

#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace actiontasks {

std::string GetCSVColumn(const std::string& line, const std::string& separator, int column) {
    if (column < 1 || separator.size() != 1) return {};
    // The appended separator closes the last field as well, so the loop needs no case of its own
    // for it. With ";" the line "a;b" becomes "a;b;", and column 2 is cut from position 2 up to
    // the separator at 3. An empty line still has one field, an empty column 1.
    const std::string s = line + separator;
    const char sep = separator[0];
    int seen = 0;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != sep) continue;
        if (++seen == column) return s.substr(start, i - start);
        start = i + 1;
    }
    return {};
}

TSetValueTriples ReadSetValueTriples(const TXMLNode& n) {
    TSetValueTriples out;
    const std::vector<TXMLNode> children = n ? n.ChildElements() : std::vector<TXMLNode>{};
    const int count = static_cast<int>(children.size());
    for (int i = 0; i < count; i += 3) {
        // Both outcomes equal the number of children, which is the 0-based index of the first one
        // missing: 4 children stop at i = 3 and give 4, 5 children give 5. The complete triples
        // before it stay in the result.
        if (i + 2 >= count) {
            out.incompleteAt = i + 1 < count ? i + 2 : i + 1;
            break;
        }
        out.triples.push_back({children[static_cast<size_t>(i)].Text(),
                               children[static_cast<size_t>(i + 1)].Text(),
                               children[static_cast<size_t>(i + 2)].Text()});
    }
    return out;
}

namespace {

// The entries of text split at delimiter, with double quotes; strict: only the delimiter splits.
TStringList Delimited(const std::string& text, char delimiter, bool strict) {
    // The three settings come before SetDelimitedText because the text is split by the settings in
    // force at that moment.
    TStringList list;
    list.SetDelimiter(delimiter);
    list.SetQuoteChar('"');
    list.SetStrictDelimiter(strict);
    list.SetDelimitedText(text);
    return list;
}

// Item k (from 1) of text split at every "=", empty when there is none.
std::string EqualsItem(const std::vector<std::string>& items, size_t k) {
    return k <= items.size() ? items[k - 1] : std::string();
}

}  // namespace

std::vector<TSetValueEntry> ReadScriptSetValues(const std::string& fieldValues) {
    const TStringList list = Delimited(fieldValues, '|', false);
    std::vector<TSetValueEntry> out;
    for (int i = list.Count() - 1; i >= 0; --i) {
        // Every "=" splits here, unlike in ReadScriptKeyValues: "a=b=c=d" gives name a, value b
        // and row c, and d is dropped. Missing parts come out empty.
        const std::vector<std::string> items = SplitString(list[i], "=");
        out.push_back({EqualsItem(items, 1), EqualsItem(items, 2), EqualsItem(items, 3)});
    }
    return out;
}

std::vector<TKeyValue> ReadKeyValues(const TXMLNode& n) {
    std::vector<TKeyValue> out;
    if (!n) return out;
    for (const TXMLNode& c : n.ChildElements()) out.push_back({c.Attribute("n"), c.Attribute("v")});
    return out;
}

std::vector<TKeyValue> ReadScriptKeyValues(const std::string& fieldValues) {
    std::vector<TKeyValue> out;
    if (fieldValues.empty()) return out;
    const TStringList list = Delimited(fieldValues, '~', true);
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& entry = list[i];
        // Only the first "=" splits, so a value may hold more of them: "a=b=c" gives name a and
        // value "b=c".
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        out.push_back({Trim(entry.substr(0, eq)), Trim(entry.substr(eq + 1))});
    }
    return out;
}

std::vector<TLookupKey> LookupKeys(const std::vector<TKeyValue>& values, const TLookupForm& f) {
    std::vector<TLookupKey> keys;
    for (const TKeyValue& kv : values) {
        std::string name = kv.name;
        // An unqualified name belongs to the finder's own form. For form "sales", "sales.no"
        // becomes "no" while "stock.no" is skipped; the form is compared with case, "recordid"
        // below without.
        if (const size_t dot = name.find('.'); dot != std::string::npos) {
            if (name.substr(0, dot) != f.form) continue;
            name.erase(0, dot + 1);
        }
        // Kept in a flag because name is overwritten next and the flag is needed again below: a
        // record id is never compared as text, whatever isCharacter would answer.
        const bool recordId = SameText(name, "recordid");
        if (recordId) name = f.primaryTable + "id";
        std::string value = kv.value;
        // The variable is resolved before the test for empty, so one that yields nothing drops its
        // key. A key dropped this way does not have its name checked either. variableLiteral must
        // be set when a value starts with ":".
        if (!value.empty() && value[0] == ':') value = f.variableLiteral(value.substr(1));
        if (value.empty()) continue;
        // The name becomes a column of the statement.
        if (!IsValidIdent(name)) throw Exception("Key " + name + " is not a field name");
        keys.push_back({name, value, !recordId && f.isCharacter && f.isCharacter(name)});
    }
    return keys;
}

// No keys give an empty string, not a condition that holds for every row, so the caller has to
// deal with that case.
std::string LookupCondition(const std::vector<TLookupKey>& keys) {
    std::string out;
    for (const TLookupKey& k : keys) {
        if (!out.empty()) out += " and ";
        out += k.column + " = " + k.value;
    }
    return out;
}

namespace {

// The text a character key's value stands for: a quoted literal's content, else the value itself.
std::string KeyText(const std::string& value) {
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing quote.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return DequotedStr(value);
    return value;
}

std::string LikePattern(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // "!" is escaped too, since it is the escape character itself: "5%_!" becomes "5!%!_!!".
        if (c == '!' || c == '%' || c == '_') out += '!';
        out += c;
    }
    return out;
}

}  // namespace

std::string RetryCondition(const std::vector<TLookupKey>& keys) {
    std::string out;
    for (const TLookupKey& k : keys) {
        if (!out.empty()) out += " and ";
        // The order is unquote, escape, quote again: 'A_1' gives the text A_1, the pattern A!_1
        // and the condition like 'A!_1' escape '!'. The pattern adds no wildcards of its own.
        if (k.character)
            out += k.column + " like " + QuotedStr(LikePattern(KeyText(k.value))) + " escape '!'";
        else
            out += k.column + " = " + k.value;
    }
    return out;
}

TPostTask ReadPostTask(const TXMLNode& n) {
    TPostTask out;
    if (!n) return out;
    if (const TXMLNode name = n.FindNode("name")) out.form = name.Text();
    // ReadKeyValues accepts a null node, so a task without "fieldvalues" simply has no values.
    out.values = ReadKeyValues(n.FindNode("fieldvalues"));
    return out;
}

TGridMapEntry ReadGridMapEntry(const std::string& entry) {
    const size_t eq = entry.find('=');
    // Without "=" eq is npos and substr takes the whole entry as the target, with an empty source.
    // "no,x = col_3" gives field "no" and source "col_3".
    const std::string target = Trim(entry.substr(0, eq));
    const std::string source = eq == std::string::npos ? std::string() : Trim(entry.substr(eq + 1));
    return {target.substr(0, target.find(',')), source};
}

int GridMapColumn(const std::string& source) {
    // Copy counts from 1, so "col_12" leaves "12". The first four characters are not looked at:
    // the caller must already have told a column source from a "+" expression.
    return StrToInt(Trim(Copy(source, 5)));
}

}  // namespace actiontasks
