#pragma once
// Conversions between UTF-8 and the single-byte code pages used by enciphered values, compressed definition
// texts and the logs of this folder. Bytes a code page leaves undefined decode to the code point of the same
// number (as the original system's converter did); characters a code page lacks encode as "?".
#include <string>
#include <string_view>

namespace foundation_text {

// Name of the system ANSI code page in iconv's spelling; the setting QO_ANSI_CODEPAGE, default WINDOWS-1252.
std::string AnsiCodePageName();

std::string SingleByteToUtf8(std::string_view bytes, const std::string& codePage);
std::string Utf8ToSingleByte(std::string_view text, const std::string& codePage);

inline std::string AnsiBytesToUtf8(std::string_view bytes) {
    return SingleByteToUtf8(bytes, AnsiCodePageName());
}
inline std::string Utf8ToAnsiBytes(std::string_view text) {
    return Utf8ToSingleByte(text, AnsiCodePageName());
}

bool IsValidUtf8(std::string_view bytes);

}  // namespace foundation_text
