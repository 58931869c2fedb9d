/*
 * Converts text between UTF-8 and a single-byte code page through iconv, and checks bytes for
 * well-formed UTF-8. Both conversions return pure ASCII unchanged before a converter is opened, so
 * an unknown code page name raises an error only for text with a byte of 0x80 or above. Otherwise
 * they loop: the converter runs until it meets input it cannot convert, the caller writes a
 * substitute and steps past it, and the run resumes there.
 */
#include "foundation/AnsiText.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace foundation_text {

namespace {

class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("Unknown code page " + from + "/" + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much of [*in, *in + *inLeft) as possible; false when it stopped at an unconvertible
    // sequence.
    bool Run(char** in, size_t* inLeft, std::string& out) {
        char buffer[4096];
        while (*inLeft > 0) {
            char* o = buffer;
            size_t oLeft = sizeof buffer;
            // iconv moves in and inLeft past what it has converted, so the output is appended even
            // when the call fails, and the caller finds *in at the offending byte.
            size_t r = iconv(cd_, in, inLeft, &o, &oLeft);
            out.append(buffer, o - buffer);
            if (r == static_cast<size_t>(-1)) {
                // E2BIG only means the buffer is full; it has just been emptied into out, so the
                // loop goes on. After any other error the descriptor is put back in its initial
                // state for the next Run.
                if (errno == E2BIG) continue;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the UTF-8 sequence starting at p (1 for a byte that starts none).
size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
    unsigned char c = *p;
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (n > left) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 1;
    return n;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string AnsiCodePageName() {
    const char* v = std::getenv("QO_ANSI_CODEPAGE");
    return v && *v ? std::string(v) : std::string("WINDOWS-1252");
}

std::string SingleByteToUtf8(std::string_view bytes, const std::string& codePage) {
    if (IsAscii(bytes)) return std::string(bytes);
    Converter conv("UTF-8", codePage);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    char* in = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    while (!conv.Run(&in, &left, out)) {
        // A false Run leaves at least one byte, so *in can be read. Byte 0x81, where the page
        // leaves it undefined, becomes U+0081, written as C2 81.
        AppendUtf8(out, static_cast<unsigned char>(*in));
        ++in;
        --left;
    }
    return out;
}

std::string Utf8ToSingleByte(std::string_view text, const std::string& codePage) {
    if (IsAscii(text)) return std::string(text);
    Converter conv(codePage, "UTF-8");
    std::string out;
    out.reserve(text.size());
    char* in = const_cast<char*>(text.data());
    size_t left = text.size();
    while (!conv.Run(&in, &left, out)) {
        // A whole character gives one question mark: the three bytes E2 82 AC are skipped
        // together, while a stray or cut-off byte is skipped alone.
        size_t n = Utf8SequenceLength(reinterpret_cast<unsigned char*>(in), left);
        out += '?';
        in += n;
        left -= n;
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        if (*p < 0x80) {
            ++p;
            --left;
            continue;
        }
        size_t n = Utf8SequenceLength(p, left);
        if (n == 1) return false;
        unsigned cp = n == 2 ? (p[0] & 0x1F) : n == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
        for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
        // Refuses overlong forms, values above U+10FFFF and surrogates: C0 80 decodes to 0, below
        // the two-byte minimum 0x80, and ED A0 80 to 0xD800.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace foundation_text
