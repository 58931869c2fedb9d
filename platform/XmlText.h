#pragma once
// The text of an XML file as UTF-8: a byte-order mark decides the encoding, else the declared encoding,
// else UTF-8 when the bytes are valid UTF-8, else the ANSI code page. Throws EDOMParseError for a declared
// encoding that cannot be converted. Shared by the XML wrapper and the data packet reader.
#include <string>
#include <string_view>

namespace platform {

std::string XmlBytesToUtf8(const std::string& bytes);
// The same for XML that comes from outside (a request): bytes that are not valid in the encoding their
// mark or declaration names (UTF-8 when neither names one) throw EDOMParseError naming the encoding and
// the offset of the first bad byte, instead of being read as the ANSI code page.
std::string XmlBytesToUtf8Strict(const std::string& bytes);
// The same without a copy where none is needed: `bytes` themselves when they are UTF-8 already (a leading
// UTF-8 mark left in place, which the XML parser skips), else `converted`, filled. Throws as
// XmlBytesToUtf8Strict.
const std::string& XmlBytesAsUtf8Strict(const std::string& bytes, std::string& converted);

// Where EscapeXml puts its text, which decides what becomes of tabs and line breaks.
enum class TXmlEscape {
    Content,           // tab, line feed and carriage return as they are
    Attribute,         // a double-quoted attribute value: tab, line feed and carriage return as character
                       // references, so that they survive
    ContentKeepingCR,  // content whose carriage returns must survive a reader's line-end normalisation:
                       // carriage return as a character reference, tab and line feed as they are
};

// Text for XML (and HTML) content or a double-quoted attribute value: & < > " escaped; characters that
// XML 1.0 cannot hold left out (the other control characters, U+FFFE and U+FFFF), and bytes that are no
// UTF-8 replaced by U+FFFD, so that the result is always well-formed.
std::string EscapeXml(std::string_view s, TXmlEscape where = TXmlEscape::Content);

}  // namespace platform
