// Escaping and encoding of the iview HTML outputs.
#include "iviews/HtmlText.h"

#include <cstdint>
#include <cstring>

#include "platform/CodePage.h"

namespace iviews {

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendHtmlEscaped(out, text);
    return out;
}

void AppendHtmlEscaped(std::string& out, std::string_view text, bool blanksAsNbsp) {
    // Runs without a character to escape are appended whole.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) > '>') continue;
        const char* entity = c == ' '   ? (blanksAsNbsp ? "&nbsp;" : nullptr)
                             : c == '&' ? "&amp;"
                             : c == '<' ? "&lt;"
                             : c == '>' ? "&gt;"
                             : c == '"' ? "&quot;"
                                        : nullptr;
        if (!entity) continue;
        out.append(text.substr(run, i - run));
        out += entity;
        run = i + 1;
    }
    out.append(text.substr(run));
}

namespace {

// The code point of the UTF-8 sequence `s` (one whole, valid sequence).
char32_t CodePoint(std::string_view s) {
    const auto b = [&](size_t index) { return static_cast<char32_t>(static_cast<unsigned char>(s[index])); };
    switch (s.size()) {
        case 2:
            return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3:
            return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        case 4:
            return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
        default:
            return b(0);
    }
}

// The end of the run of ASCII bytes that begins at `i`, eight bytes tested at a time.
size_t AsciiRunEnd(std::string_view s, size_t i) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (std::uint64_t w = 0; i + 8 <= s.size(); i += 8) {
        std::memcpy(&w, s.data() + i, 8);
        if (w & kHighBits) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string HtmlToAnsi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendHtmlAnsi(out, text);
    return out;
}

void AppendHtmlAnsi(std::string& out, std::string_view text) {
    // ASCII (valid UTF-8, and the same bytes in every ANSI page) is most of a report.
    if (AsciiRunEnd(text, 0) == text.size()) {
        out.append(text);
        return;
    }
    std::string sanitized;
    std::string_view in = text;
    if (!platform::IsValidUtf8(in)) {
        sanitized = platform::SanitizeUtf8(in);
        in = sanitized;
    }
    size_t i = 0;
    while (i < in.size()) {
        // ASCII runs are the same bytes in every ANSI page.
        const size_t j = AsciiRunEnd(in, i);
        out.append(in.substr(i, j - i));
        if (j >= in.size()) break;
        const size_t n = std::min(SequenceLength(static_cast<unsigned char>(in[j])), in.size() - j);
        const std::string_view seq = in.substr(j, n);
        const std::string bytes = platform::Utf8ToAnsi(seq);
        if (bytes == "?")
            out += "&#" + std::to_string(static_cast<unsigned long>(CodePoint(seq))) + ";";
        else
            out += bytes;
        i = j + n;
    }
}

void AppendUtf16LE(std::string& out, std::string_view text) {
    out.reserve(out.size() + 2 * text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t j = AsciiRunEnd(text, i);
        // ASCII widened in place: each byte followed by a zero byte.
        const size_t at = out.size();
        out.resize(at + 2 * (j - i));
        char* to = out.data() + at;
        for (size_t k = i; k < j; ++k) {
            *to++ = text[k];
            *to++ = '\0';
        }
        size_t k = j;
        while (k < text.size() && static_cast<unsigned char>(text[k]) >= 0x80) ++k;
        if (k > j) out += platform::Utf8ToUtf16LE(text.substr(j, k - j));
        i = k;
    }
}

}  // namespace iviews
