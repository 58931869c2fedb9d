// The amendment data the process engine builds from a snapshot's stored field list for the client:
// whatever the text, the result is a JSON object whose last member is qodeleterows, and the status record's
// separators never occur in it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/Json.h"
#include "transactions/uQoPEG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    int skipped = -1;
    const std::string out = AmendFieldListToJson(in.Rest(), &skipped);
    if (skipped < 0) std::abort();
    if (out.find("$##$") != std::string::npos || out.find("$#*#$") != std::string::npos) std::abort();
    const platform::TJSONValue v = platform::ParseJSON(out);
    if (!v.is_object() || v.empty() || v.items().begin() == v.items().end()) std::abort();
    std::string last;
    for (const auto& item : v.items()) last = item.key();
    if (last != "qodeleterows") std::abort();
    return 0;
}
