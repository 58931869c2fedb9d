// The Git host's folder-listing reader: a JSON answer read into listing entries.
#include <cstdint>
#include <string>

#include "installer/uGitManager.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        ParseGitListing(body, "https://git.example/contents/Version 11.4");
    } catch (const platform::Exception&) {
    }
    return 0;
}
