#include "platform/CdsText.h"

#include <cctype>
#include <charconv>

#include "platform/CodePage.h"

namespace platform::cdstext {

bool ParsePacketFloat(const std::string& s, double& v) {
    if (s.empty()) return false;
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

std::string MemoBytesToText(const std::string& bytes) {
    return IsValidUtf8(bytes) ? bytes : AnsiToUtf8(bytes);
}

}  // namespace platform::cdstext
