// The texts the process engine reads from definitions and requests: texts with ":name" parameters,
// actor group filters, event stamps, task parameter lists, comma lists of users and queue payloads.
// Whatever the text, each routine ends with a well-formed result or raises an exception with a message.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Json.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uQoPEG.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t which = in.Byte() % 6;
    const std::string value = in.Line();
    const std::string text = in.Rest();
    switch (which) {
        case 0: {
            // Every name answers the value: a value naming a parameter again still ends.
            const std::string out = FillTextParams(text, [&](const std::string&) { return value; });
            if (value.empty()) Check(out == text);
            break;
        }
        case 1:
            for (const std::string& ref : ActorFilterFieldRefs(text)) Check(ref.size() <= text.size());
            ActorFilterText({value, text});
            break;
        case 2:
            try {
                FormatEventStamp(text, platform::TFormatSettings());
            } catch (const platform::Exception&) {
            }
            break;
        case 3:
            Check(SetTaskParamValue(text, value.empty() ? "n" : value, "v").find("=v") != std::string::npos);
            break;
        case 4:
            PutYouFirst(text, value, "you");
            Check(DeleteCharAt(text, static_cast<int>(value.size())).size() + 1 >= text.size());
            break;
        case 5: {
            const std::string ascii = AsciiJSONText(text);
            for (char c : ascii) Check(static_cast<unsigned char>(c) < 0x80);
            try {
                const platform::TJSONValue a = platform::ParseJSON(text);
                Check(platform::ParseJSON(ascii) == a);
            } catch (const std::exception&) {
            }
            break;
        }
    }
    return 0;
}
