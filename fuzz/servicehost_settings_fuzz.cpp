// The service host's settings file: the input is the text of servicehost.config, applied line by line to
// the defaults. A bad line raises; a file that is taken leaves every number key within its bounds.
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/Exception.h"
#include "servicehost/HostSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    THostSettings s;
    try {
        ApplyHostSettingsLines(s, in, "servicehost.config");
    } catch (const platform::Exception&) {
        return 0;
    }
    for (const THostSettingKey& k : HostSettingKeys()) {
        std::visit(
            [&](auto member) {
                const auto& value = s.*member;
                if constexpr (std::is_arithmetic_v<std::remove_cvref_t<decltype(value)>>) {
                    const THostSettings defaults;
                    if (value != defaults.*member && (value < k.min || value > k.max)) __builtin_trap();
                }
            },
            k.member);
    }
    return 0;
}
