// The macros of print-job SQL: any statement with any variable values either expands or fails with
// "Invalid SQL". An expansion never leaves a value outside the statement's quoted literals unless it is a
// number, so the statement keeps its quoting: the count of quote characters stays even when it was even.
//
// Input: a line "name=type:value" per variable up to an empty line, then the statement.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/Strings.h"
#include "printing/uPrintDocs.h"

namespace {

size_t Quotes(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += c == '\'';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    std::map<std::string, printdocs::TSqlVariable> vars;
    for (std::string line = in.Line(); !line.empty(); line = in.Line()) {
        const size_t eq = line.find('='), colon = line.find(':', eq == std::string::npos ? 0 : eq);
        if (eq == std::string::npos || colon == std::string::npos) continue;
        vars[line.substr(0, eq)] = {line.substr(colon + 1), line.substr(eq + 1, colon - eq - 1)};
    }
    const std::string sql = in.Rest();
    const printdocs::TSqlVariableLookup lookup = [&](const std::string& name) {
        const auto it = vars.find(name);
        return it == vars.end() ? printdocs::TSqlVariable{} : it->second;
    };
    std::string out;
    try {
        out = printdocs::ReplaceSQLVariables(
            sql, lookup,
            [](const std::string& value) {
                return platform::StringReplace(value, ",", "", platform::rfReplaceAll);
            },
            [](const std::string&) {});
    } catch (const std::exception& e) {
        if (std::string(e.what()) != "Invalid SQL") abort();
        return 0;
    }
    if (Quotes(sql) % 2 == 0 && Quotes(out) % 2 != 0) abort();
    return 0;
}
