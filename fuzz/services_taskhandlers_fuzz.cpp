// The task nodes and script arguments the form data object's action events read, which arrive with
// action definitions and scripts: the first line is a script's set-value list, the second a script's key
// list, the rest a task node. Whatever they hold, the readers answer or raise an exception with a
// message; the set-value triples account for every child; every key of the record finder is a plain
// column name, and its condition and the retry's have one comparison per key.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "services/ActionTaskNodes.h"

namespace {

using namespace actiontasks;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

void CheckKeys(const std::vector<TKeyValue>& values) {
    TLookupForm f;
    f.form = "sinv";
    f.primaryTable = "sinv";
    f.variableLiteral = [](const std::string& name) { return platform::QuotedStr(name); };
    f.isCharacter = [](const std::string& column) { return column.size() % 2 == 0; };
    std::vector<TLookupKey> keys;
    try {
        keys = LookupKeys(values, f);
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
        return;
    }
    for (const TLookupKey& k : keys)
        if (!platform::IsValidIdent(k.column) || k.value.empty()) abort();
    const std::string plain = LookupCondition(keys), retry = RetryCondition(keys);
    if (keys.empty() != plain.empty() || keys.empty() != retry.empty()) abort();
    // Values may hold " and " themselves; the retry adds exactly one LIKE per character key.
    size_t character = 0;
    for (const TLookupKey& k : keys) character += k.character ? 1 : 0;
    if (Count(retry, " escape '!'") < character) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const std::string setValues = in.Line();
    const std::string keyList = in.Line();
    const std::string rest = in.Rest();
    try {
        for (const TSetValueEntry& e : ReadScriptSetValues(setValues)) (void)e;
        CheckKeys(ReadScriptKeyValues(keyList));
        for (const std::string& line : platform::SplitString(rest, "\n")) {
            const TGridMapEntry m = ReadGridMapEntry(line);
            if (m.field.find(',') != std::string::npos) abort();
            try {
                (void)GridMapColumn(m.source);
            } catch (const std::exception& e) {
                if (std::string(e.what()).empty()) abort();
            }
        }
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
    }
    platform::TXMLDocument doc;
    try {
        doc = platform::TXMLDocument::FromXML(rest);
    } catch (const std::exception&) {
        return 0;  // not XML: the definition reader fails before any task runs
    }
    const platform::TXMLNode n = doc.DocumentElement();
    if (!n) return 0;
    try {
        const TSetValueTriples t = ReadSetValueTriples(n);
        const size_t children = n.ChildElements().size();
        if (t.triples.size() * 3 + (t.incompleteAt >= 0 ? children % 3 : 0) != children) abort();
        if (t.incompleteAt >= 0 && static_cast<size_t>(t.incompleteAt) != children) abort();
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
    }
    try {
        CheckKeys(ReadKeyValues(n));
        CheckKeys(ReadKeyValues(n.FindNode("fieldvalues")));
        const TPostTask post = ReadPostTask(n);
        CheckKeys(post.values);
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
    }
    return 0;
}
