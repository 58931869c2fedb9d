// The brace parameters of an iview's SQL text (designer input): the first line is the SQL text, the rest
// the parameter text; every token is replaced from the parameter items.
#include <cstdint>
#include <string>

#include "definitions/uCreateIview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t eol = input.find('\n');
    const std::string sql = input.substr(0, eol);
    const std::string params = eol == std::string::npos ? std::string() : input.substr(eol + 1);
    const std::string out = TCreateIview::ReplaceBraceParams(sql, params);
    if (sql.find('{') == std::string::npos && out != sql) __builtin_trap();
    TCreateIview::FindParamValue(params, sql);
    return 0;
}
