// The change lines of a difference record (a listed schema change, possibly edited by hand): each line cut
// into its kind and value as the replay does, and the value split into the parts of its kind.
#include <cstdint>
#include <string>

#include "definitions/import/uImportDiff.h"
#include "platform/Exception.h"
#include "platform/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TStringList lines;
    lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < lines.Count(); ++i) {
        TChangeLineParts parts;
        try {
            SplitChangeLine(lines.Names(i), lines.ValueFromIndex(i), parts);
        } catch (const platform::EConvertError&) {
            // a width or decimals that is not a number: the replay logs the line and goes on
        }
    }
    return 0;
}
