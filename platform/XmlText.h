#pragma once
// The text of an XML file as UTF-8: a byte-order mark decides the encoding, else the declared encoding,
// else UTF-8 when the bytes are valid UTF-8, else the ANSI code page. Throws EDOMParseError for a declared
// encoding that cannot be converted. Shared by the XML wrapper and the data packet reader.
#include <string>
#include <string_view>

namespace platform {

std::string XmlBytesToUtf8(const std::string& bytes);

// Text for XML (and HTML) content or a double-quoted attribute value: & < > " escaped; in an attribute,
// tab, line feed and carriage return as character references (so that they survive), in content as
// they are; other control characters, which XML 1.0 cannot hold, left out.
inline std::string EscapeXml(std::string_view s, bool attribute = false) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\r': out += attribute ? "&#13;" : "\r"; break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
    return out;
}

}  // namespace platform
