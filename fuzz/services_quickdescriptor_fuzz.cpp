// The quick paths' descriptor, read from the structure XML a web client sends: whatever the text, the
// header element's wsflds is found or the parse raises an exception with a message; the descriptor
// splits into four parts whose first three hold no "~", and every comma item of a part is a piece of it
// without a comma.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "services/uKMVTStructObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TKMVTStructObj o;
    std::string wsflds;
    try {
        wsflds = o.QuickDescriptor(text);
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
        // A text that is no document still splits as a descriptor.
        wsflds = text;
    }
    const std::vector<std::string> parts = TKMVTStructObj::DescriptorParts(wsflds);
    if (parts.size() != 4) abort();
    size_t length = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i < 3 && parts[i].find('~') != std::string::npos) abort();
        length += parts[i].size();
        for (int n = 1; n <= 64; ++n) {
            const std::string item = TKMVTStructObj::GetCommaItem(parts[i], n);
            if (item.find(',') != std::string::npos || parts[i].find(item) == std::string::npos) abort();
            if (item.empty()) break;
        }
    }
    if (length > wsflds.size()) abort();
    return 0;
}
