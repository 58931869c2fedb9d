// Filter expressions of the client dataset: the first byte chooses the options, the rest is the
// expression, compiled for columns of every kind and tried on a few rows (nulls among them).
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/CdsFilter.h"
#include "platform/Exception.h"

using namespace platform;

namespace {

TFieldDef Field(const char* name, TFieldType type) {
    TFieldDef f;
    f.Name = name;
    f.DataType = type;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<TFieldDef> fields = {
        Field("name", TFieldType::ftString),   Field("qty", TFieldType::ftInteger),
        Field("price", TFieldType::ftFloat),   Field("amount", TFieldType::ftBCD),
        Field("day", TFieldType::ftDate),      Field("at", TFieldType::ftDateTime),
        Field("flag", TFieldType::ftBoolean),  Field("note", TFieldType::ftMemo),
        Field("wide", TFieldType::ftWideMemo), Field("big", TFieldType::ftLargeint),
    };
    static const std::vector<TValues> rows = {
        {"Alpha", "12", "1.5", "12.25", "20240131", "20240131T10:20:30000", "TRUE", "a note",
         std::string("w\0i\0", 4), "9000000000"},
        {"", "-3", "0", "0", "18991230", "18991230T00:00:00000", "FALSE", "", std::string(), "0"},
        TValues(fields.size()),
    };
    TFuzzInput in(data, size);
    const uint8_t options = in.Byte();
    const std::string expression = in.Rest();
    try {
        const TCdsFilter filter(expression, fields, options & 1, options & 2);
        for (const TValues& row : rows) filter.Matches(row);
    } catch (const Exception&) {
    }
    return 0;
}
