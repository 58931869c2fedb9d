#pragma once
// The text of an XML file as UTF-8: a byte-order mark decides the encoding, else the declared encoding,
// else UTF-8 when the bytes are valid UTF-8, else the ANSI code page. Throws EDOMParseError for a declared
// encoding that cannot be converted. Shared by the XML wrapper and the data packet reader.
#include <string>

namespace platform {

std::string XmlBytesToUtf8(const std::string& bytes);

}  // namespace platform
