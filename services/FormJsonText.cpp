// The text writer of the form-data JSON.
#include "services/FormJsonText.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/ByteWord.h"
#include "platform/Numbers.h"

namespace formjson {

namespace {

// The characters written as something else: control characters, the double quote and the backslash.
struct TEscapedChars {
    bool table[256] = {};
    constexpr TEscapedChars() {
        for (int c = 0; c < 0x20; ++c) table[c] = true;
        table[0x7f] = table[static_cast<unsigned char>('"')] = table[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr TEscapedChars kEscaped;

// True when one of the eight characters in `block` is escaped (the table's characters): a control
// character, DEL, the double quote or the backslash. Each test is exact for "any byte of the word".
constexpr bool HoldsEscaped(uint64_t block) {
    using platform::BytesBelow, platform::BytesEqual;
    return (BytesBelow(block, 0x20) | BytesEqual(block, '"') | BytesEqual(block, '\\') |
            BytesEqual(block, 0x7f)) != 0;
}

// Hands the escaped form of s to put(pointer, length), piece by piece.
template <class Put>
void Escape(std::string_view s, TBreaks breaks, Put&& put) {
    static const char* const hex = "0123456789ABCDEF";
    const char* const data = s.data();
    const size_t size = s.size();
    size_t run = 0;  // the start of the characters copied as they are
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (!kEscaped.table[c]) continue;
        if (i > run) put(data + run, i - run);
        switch (c) {
            case '"':
                put("^^dq", 4);
                break;
            case '\\':
                put("\\\\", 2);
                break;
            case '\r':
                // A CR LF pair is one break for field values and two for drop-down values.
                if (breaks == TBreaks::Field && i + 1 < size && data[i + 1] == '\n') ++i;
                put("<br>", 4);
                break;
            case '\n':
                put("<br>", 4);
                break;
            default: {
                const char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                put(code, 6);
            }
        }
        run = i + 1;
    }
    if (size > run) put(data + run, size - run);
}

}  // namespace

void AppendText(std::string& out, std::string_view s, TBreaks breaks) {
    Escape(s, breaks, [&out](const char* chunk, size_t length) { out.append(chunk, length); });
}

char* WriteText(char* to, std::string_view s, TBreaks breaks) {
    // Most values are short and hold no character to escape: copied as they are scanned. From the first
    // character to escape on, the rest is escaped piece by piece (nothing before it changes how).
    const char* const data = s.data();
    const size_t size = s.size();
    size_t i = 0;
    // Eight characters at a time while none of them is escaped; the block that holds one is looked at
    // character by character below.
    for (; i + 8 <= size; i += 8) {
        uint64_t block;
        std::memcpy(&block, data + i, 8);
        if (HoldsEscaped(block)) break;
        std::memcpy(to + i, &block, 8);
    }
    for (; i < size; ++i) {
        const char c = data[i];
        if (kEscaped.table[static_cast<unsigned char>(c)]) break;
        to[i] = c;
    }
    to += i;
    if (i == size) return to;
    Escape(s.substr(i), breaks, [&to](const char* chunk, size_t length) {
        std::memcpy(to, chunk, length);
        to += length;
    });
    return to;
}

std::string Text(std::string_view s, TBreaks breaks) {
    std::string out;
    AppendText(out, s, breaks);
    return out;
}

std::string NumberText(double value) {
    if (value == 0) return "0";
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::string t = platform::WholeNumberText(value);
        if (std::string_view(t) == "-0") t = "0";
        return t;
    }
    return platform::FloatToStr(value);
}

}  // namespace formjson
