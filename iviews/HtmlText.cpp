// Escaping and encoding of the iview HTML outputs.
#include "iviews/HtmlText.h"

#include "platform/CodePage.h"

namespace iviews {

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// The code point of the UTF-8 sequence `s` (one whole, valid sequence).
char32_t CodePoint(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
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
    std::string sanitized;
    std::string_view in = text;
    if (!platform::IsValidUtf8(in)) {
        sanitized = platform::SanitizeUtf8(in);
        in = sanitized;
    }
    size_t i = 0;
    while (i < in.size()) {
        // ASCII runs are the same bytes in every ANSI page.
        size_t j = i;
        while (j < in.size() && static_cast<unsigned char>(in[j]) < 0x80) ++j;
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
        size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) {
            out += text[j];
            out += '\0';
            ++j;
        }
        size_t k = j;
        while (k < text.size() && static_cast<unsigned char>(text[k]) >= 0x80) ++k;
        if (k > j) out += platform::Utf8ToUtf16LE(text.substr(j, k - j));
        i = k;
    }
}

}  // namespace iviews
