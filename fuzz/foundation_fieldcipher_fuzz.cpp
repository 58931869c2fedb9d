// Field-cipher decryption of the hex texts stored in settings and fields: never raises for a field value,
// raises only the cipher's own errors for a session text; the reading of a stored setting or value under a
// key and the comparison of a recorded key check value with a key never raise.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/uAES.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const std::string dt = (in.Byte() & 1) ? "c" : "t";
    const std::string key = in.Line();
    const std::string text = in.Rest();
    DecryptFldValue(text, dt);
    DecryptFldValue(text, dt, key);
    ReadingOfFldValue(text, key);
    ReadingUnderKey(text, key);
    FieldCipherKeyFits(text, key);
    try {
        DecryptStr(text);
    } catch (const platform::Exception&) {
    }
    try {
        DecryptStr(text, key);
    } catch (const platform::Exception&) {
    }
    return 0;
}
