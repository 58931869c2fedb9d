#pragma once
// The one writer of texts inside the form-data JSON and the form service's answers. Clients read a
// double quote as "^^dq" and a line break as "<br>"; a backslash is written "\\" and every other control
// character as "\u00XX", so that no value can end its string or break the text a client parses.
#include <cstddef>
#include <string>
#include <string_view>

namespace formjson {

// How line breaks are written.
enum class TBreaks {
    Field,     // a CR LF pair, then each remaining LF, then each remaining CR: one "<br>" each
    DropDown,  // each LF, then each CR: a CR LF pair gives "<br><br>" (drop-down items, memory variables)
};

// Appends the escaped form of s to out.
void AppendText(std::string& out, std::string_view s, TBreaks breaks = TBreaks::Field);
// Writes the escaped form of s from `to` on, which must have room for MaxEscapedSize(s.size())
// characters; answers the end of what it wrote.
char* WriteText(char* to, std::string_view s, TBreaks breaks = TBreaks::Field);
// The most characters the escaped form of a text of `size` characters takes ("\u00XX" per character).
constexpr size_t MaxEscapedSize(size_t size) {
    return 6 * size;
}
// The escaped form of s.
std::string Text(std::string_view s, TBreaks breaks = TBreaks::Field);
// A number as the shortest decimal text: whole numbers up to 15 digits as plain digits.
std::string NumberText(double value);

}  // namespace formjson
