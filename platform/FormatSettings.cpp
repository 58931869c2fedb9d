#include "platform/FormatSettings.h"

namespace platform {

TFormatSettings& DefaultFormatSettings() {
    static TFormatSettings settings;
    return settings;
}

const TFormatSettings& FixedFormatSettings() {
    static const TFormatSettings settings;
    return settings;
}

}  // namespace platform
