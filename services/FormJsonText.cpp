// The text writer of the form-data JSON.
#include "services/FormJsonText.h"

#include <cmath>

#include "platform/Numbers.h"

namespace formjson {

namespace {

// The characters written as something else: control characters, the double quote and the backslash.
struct TSpecial {
    bool table[256] = {};
    constexpr TSpecial() {
        for (int c = 0; c < 0x20; ++c) table[c] = true;
        table[0x7f] = table[static_cast<unsigned char>('"')] = table[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr TSpecial kSpecial;

}  // namespace

void AppendText(std::string& out, std::string_view s, TBreaks breaks) {
    static const char* const hex = "0123456789ABCDEF";
    const char* const data = s.data();
    const size_t size = s.size();
    size_t run = 0;  // the start of the characters copied as they are
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (!kSpecial.table[c]) continue;
        out.append(data + run, i - run);
        switch (c) {
            case '"':
                out.append("^^dq", 4);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '\r':
                // A CR LF pair is one break for field values and two for drop-down values.
                if (breaks == TBreaks::Field && i + 1 < size && data[i + 1] == '\n') ++i;
                out.append("<br>", 4);
                break;
            case '\n':
                out.append("<br>", 4);
                break;
            default: {
                const char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(code, 6);
            }
        }
        run = i + 1;
    }
    out.append(data + run, size - run);
}

std::string Text(std::string_view s, TBreaks breaks) {
    std::string out;
    AppendText(out, s, breaks);
    return out;
}

std::string NumberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::string t = platform::WholeNumberText(value);
        if (std::string_view(t) == "-0") t = "0";
        return t;
    }
    return platform::FloatToStr(value);
}

}  // namespace formjson
