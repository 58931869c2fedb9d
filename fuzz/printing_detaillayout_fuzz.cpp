// The column layouts of a generated detail table (tbl_detail_band of qo_configure_fast_prints): any text is
// split into entries and items; each entry's width, font size and colour either read or raise the
// messages a generation traces, and the frame letters give a set of lines.
#include <cstdint>
#include <string>

#include "foundation/uGeneralFunctions.h"
#include "platform/Colors.h"
#include "platform/Numbers.h"
#include "printing/uQofastRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TGeneralFunctions g;
    const std::string layouts(reinterpret_cast<const char*>(data), size);
    for (const std::string& entry : DetailColumnEntries(layouts)) {
        const TDetailColumnLayout s = ParseDetailColumnLayout(g, entry);
        try {
            if (!s.Step.empty()) platform::StrToFloat(s.Step);
            if (!s.Width.empty()) platform::StrToFloat(s.Width);
            if (!s.FontSize.empty()) platform::StrToInt(s.FontSize);
            if (!s.FontColor.empty()) platform::StringToColor(s.FontColor);
        } catch (const std::exception&) {
        }
        if (FrameLinesFromText(s.HAlign + s.FontStyle) > 15) __builtin_trap();
    }
    return 0;
}
