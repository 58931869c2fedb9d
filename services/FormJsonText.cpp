// The text writer of the form-data JSON.
#include "services/FormJsonText.h"

#include <cmath>

#include "platform/Numbers.h"

namespace formjson {

void AppendText(std::string& out, std::string_view s, TBreaks breaks) {
    static const char* const hex = "0123456789ABCDEF";
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"':
                out += "^^dq";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                // A CR LF pair is one break for field values and two for drop-down values.
                if (breaks == TBreaks::Field && i + 1 < s.size() && s[i + 1] == '\n') ++i;
                out += "<br>";
                break;
            case '\n':
                out += "<br>";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

std::string Text(std::string_view s, TBreaks breaks) {
    std::string out;
    AppendText(out, s, breaks);
    return out;
}

std::string NumberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        const std::string t = platform::WholeNumberText(value);
        return t == "-0" ? "0" : t;
    }
    return platform::FloatToStr(value);
}

}  // namespace formjson
