// The field overrides of a record copy (a formula's "field=row,value~..." text from a form definition):
// whatever the text, the reader ends; no field holds "=" or "~", no value "," or "~"; and the overrides
// written back in that form read as themselves.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/uQoPEGActions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto overrides = qopegactions::FieldOverrides(text);
    std::string again;
    for (const auto& o : overrides) {
        if (o.field.find_first_of("=~") != std::string::npos) abort();
        if (o.value.find_first_of(",~") != std::string::npos) abort();
        again += (again.empty() ? "" : "~") + o.field + "=" + std::to_string(o.row) + "," + o.value;
    }
    const auto reread = qopegactions::FieldOverrides(again);
    if (reread.size() != overrides.size()) abort();
    for (size_t i = 0; i < reread.size(); ++i)
        if (reread[i].field != overrides[i].field || reread[i].row != overrides[i].row ||
            reread[i].value != overrides[i].value)
            abort();
    return 0;
}
