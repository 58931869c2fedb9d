// The text a load stores for a number column's value, which the server sends: whatever the text, it is the
// text the load's mask makes of it read as a number, as the general path writes it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Numbers.h"
#include "transactions/uStoreData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string general =
        platform::FormatFloat("0.######################", platform::StrToFloatDef(text, 0));
    if (LoadedNumberText(text) != general) std::abort();
    return 0;
}
