// The history memo reader and the request readers of the attachment operations: the first byte picks the
// reader, the rest is the memo text or the request's filename attribute.
#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "services/uKMVTStructObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0:
                TKMVTStructObj::HistoryAnswer(TKMVTStructObj::HistoryMemoLines(text));
                break;
            case 1:
                TKMVTStructObj::AttachmentFileNames(text, true);
                break;
            default:
                TKMVTStructObj::ExchangeFile("/x", TKMVTStructObj::AttachmentFileNames(text, false).front());
                break;
        }
    } catch (const platform::Exception&) {
        // A refused memo or name is an answer, not a fault.
    }
    return 0;
}
