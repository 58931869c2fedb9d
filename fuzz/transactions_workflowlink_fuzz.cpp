// The decoder of workflow mail action links, which reach the system from anyone who holds a mail: any
// text either decodes and encodes back to itself, or is refused; a link opens only with the key it was
// signed with, and then gives nine items that sign back to the same link.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "transactions/uWorkFlowRuntime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string bytes;
    if (DecodeLinkText(text, bytes) && EncodeLinkText(bytes) != text) abort();
    // The input as a link under a fixed key, and the input's bytes signed and opened again.
    static const std::string key = "fuzz key";
    std::vector<std::string> items;
    if (OpenLinkText(text, key, items)) {
        if (items.size() != 9) abort();
        std::string request = items[0];
        for (size_t i = 1; i < items.size(); ++i) request += "," + items[i];
        if (SignedLinkText(request, key) != text) abort();
    }
    const std::string signedText = SignedLinkText(text, key);
    size_t commas = 0;
    for (char c : text) commas += c == ',';
    if (OpenLinkText(signedText, key, items) != (commas == 8)) abort();
    if (OpenLinkText(signedText, "other key", items)) abort();
    return 0;
}
