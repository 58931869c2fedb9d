// Size-prefixed decompression: the byte and text forms. What inflates must have the announced size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/uCompress.h"
#include "platform/Exception.h"

// Inflates the input as bytes, checks the length against the prefix, then runs both text forms; an
// exception from one step skips the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const std::string bytes = TCompress::DecompressBytes(input);
        uint32_t announced = 0;
        // Little-endian: bytes 05 01 00 00 announce 261.
        for (int i = 0; i < 4; ++i) announced |= static_cast<uint32_t>(data[i]) << (8 * i);
        // A prefix of zero, or with its top bit set, is not compared.
        if (static_cast<int32_t>(announced) > 0 && bytes.size() != announced) std::abort();
        TCompress::DecompressText(input, false);
        TCompress::DecompressAnsiText(input);
    } catch (const platform::Exception&) {
    }
    return 0;
}
