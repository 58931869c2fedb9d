// The preparation of choice and pick-list queries over random SQL and values: source analysis, the where
// condition, the dynamic-filter markers and the value macros. Whatever the text, each step ends or
// raises an exception with a message, and a value never stands in the result outside a quoted literal
// (the value is marked by two control bytes that the SQL itself cannot hold).
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "fuzz/FuzzInput.h"
#include "services/ChoiceSql.h"

namespace {

constexpr char kOpen = '\x01', kClose = '\x02';

std::string Without(std::string s) {
    std::string out;
    for (char c : s)
        if (c != kOpen && c != kClose) out += c;
    return out;
}

// The text with its single-quoted literals removed (an unclosed literal runs to the end). A quote inside
// a name quoted with double quotes or backquotes opens no literal, as in SQL.
std::string OutsideLiterals(const std::string& s) {
    std::string out;
    char open = 0;
    for (char c : s) {
        if (open == 0 && (c == '\'' || c == '"' || c == '`')) {
            open = c;
            if (c != '\'') out += c;
            continue;
        }
        if (open == c) {
            open = 0;
            if (c != '\'') out += c;
            continue;
        }
        if (open != '\'') out += c;
    }
    return out;
}

void CheckOutside(const std::string& text) {
    const std::string outside = OutsideLiterals(text);
    if (outside.find(kOpen) != std::string::npos || outside.find(kClose) != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t choice = in.Byte();
    const std::string sql = Without(in.Line());
    // Appended in place: g++ 12 reports a false overflow on a chain of temporaries.
    std::string value(1, kOpen);
    value += Without(in.Line());
    value += kClose;
    const std::string sourceField = Without(in.Line()), sourceTable = Without(in.Line());
    static const char* conds[] = {"",  "starts with", "ends with", "contains", "between",
                                  "=", "<>",          "like",      "or 1=1"};
    const std::string cond = conds[choice % 9];
    using namespace choicesql;
    try {
        AnalyseSource(sql, sourceField, sourceTable);
    } catch (const std::exception&) {
    }
    try {
        const TCondKind kind = ClassifyCond(cond, (choice & 0x10) != 0);
        const std::string searched = ChangeWhereCondition(sql, "lower(t.x) like :qop_dynamicfilter and ");
        if (searched.find(kOpen) != std::string::npos) std::abort();
        // The markers' conditions bind the value: it is never in the text.
        const std::string filtered = ReplaceDynamicFilterMarkers(sql, [&](int, const std::string&) {
            return DynamicFilterCondition("lower", sourceField, kind, cond);
        });
        if (filtered.find(kOpen) != std::string::npos) std::abort();
    } catch (const std::exception&) {
    }
    const auto lookup = [&](const std::string& name) {
        TMacroValue v;
        v.list = !name.empty() && name.back() == '*';
        v.type = (choice & 0x20) ? TMacroType::Number : TMacroType::Text;
        v.items = {value, value};
        if (!v.list) v.items.resize(1);
        return v;
    };
    for (bool strict : {false, true}) {
        try {
            CheckOutside(ReplaceBraceMacros(sql, lookup, strict));
        } catch (const std::exception&) {
        }
    }
    return 0;
}
