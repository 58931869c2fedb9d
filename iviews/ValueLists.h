#pragma once
// Reading and writing one entry of a per-column value list of the query object (new, old and total
// values), tolerant of lists that are shorter than the column list.
#include <string>
#include <string_view>

#include "platform/StringList.h"

namespace iviews {

// Whether the text holds a digit other than 0.
inline bool HasNonZeroDigit(std::string_view text) {
    for (char c : text)
        if (c >= '1' && c <= '9') return true;
    return false;
}

// Whether Trim(text) is empty, without making the trimmed copy.
inline bool IsBlankText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// The length of Trim(text), without making the trimmed copy.
inline size_t TrimmedSize(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return e - b;
}

// Entry i, or an empty text past the end.
inline const std::string& EntryAt(const platform::TStringList& list, int i) {
    static const std::string none;
    return i >= 0 && i < list.Count() ? list[i] : none;
}

// Entry i := value, the list first grown with empty entries when it is shorter.
inline void SetEntry(platform::TStringList& list, int i, const std::string& value) {
    if (i < 0) return;
    while (list.Count() <= i) list.Add("");
    list.SetStrings(i, value);
}

}  // namespace iviews
