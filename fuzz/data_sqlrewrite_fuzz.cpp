// The statement rewrites the dataset applies: table-name lower-casing after each keyword, blank
// normalisation and date-placeholder wrapping. A rewrite never changes a literal or the text's length
// where it only lower-cases.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/XdsSqlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    for (const char* marker : {" from ", " into ", " update ", " table "}) {
        if (xdstext::LowercaseTableNames(sql, marker).size() != sql.size()) std::abort();
    }
    xdstext::NormaliseBlanks(sql);
    xdstext::WrapPlaceholder(sql, ":fromdate", "to_date(:fromdate,'dd/mm/yyyy')");
    xdstext::ContainsOutsideLiterals(sql, "select");
    return 0;
}
