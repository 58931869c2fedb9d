// The escape of definition XML carried in a JSON string value and its reverse, applied to what a designer
// client sends back: the escaped text holds no double quote and no line break, every backslash in it
// stands doubled, and a client that reads it as a JSON string gets the definition again through the
// reverse, unless the definition itself holds one of the escape sequences.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "actions/uDoCoreAction.h"
#include "platform/Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string escaped = TDoCoreAction::EscapeJsonText(text);
    if (escaped.find_first_of("\"\r\n") != std::string::npos) std::abort();
    std::string read;  // the JSON string value's text
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\') {
            if (i + 1 >= escaped.size() || escaped[i + 1] != '\\') std::abort();
            ++i;
        }
        read += escaped[i];
    }
    const bool plain = text.find("\\\\r") == std::string::npos && text.find("\\\\n") == std::string::npos &&
                       text.find("^^dq") == std::string::npos;
    if (plain && TDoCoreAction::UnescapeJsonText(read) != platform::Trim(text)) std::abort();
    TDoCoreAction::UnescapeJsonText(text);
    return 0;
}
