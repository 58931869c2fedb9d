// The map-text reader of the master-data maps: the text of a map node or of a form's expression set, read
// into map definitions. Refused lines raise the reader's errors; every definition read keeps one source
// and one decimals entry per target.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "transactions/uMDMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TStringList lines;
    lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
    try {
        for (const auto& d : ParseMapText(lines, true, false, 2)) {
            if (d->source.size() != d->target.size() || d->decs.size() != d->target.size()) std::abort();
            for (const std::string& t : d->target)
                if (!t.empty() && (t[0] == '^' || t[0] == '!')) std::abort();
        }
    } catch (const platform::Exception&) {
    }
    return 0;
}
