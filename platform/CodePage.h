#pragma once
// Code pages and text files. Text inside the program is UTF-8; "the system ANSI code page" is one
// process-wide setting (default Windows-1252) used wherever text is read or written in the platform's
// single-byte form. Conversions go through iconv. In a single-byte page, bytes the page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D in Windows-1252) map to U+0080-U+009F and back, so every byte
// sequence survives a round trip; characters the page cannot hold are written as "?".
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class TTextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// Sets the ANSI code page by its iconv name ("WINDOWS-1252", "CP1250", "CP437", ...). Throws
// EConvertError when iconv does not know the name; the setting is unchanged then.
void SetAnsiCodePage(const std::string& name);
std::string AnsiCodePage();

// Conversions between UTF-8 and the ANSI code page.
std::string AnsiToUtf8(std::string_view bytes);
std::string Utf8ToAnsi(std::string_view text);
// The same for a named code page (a fixed page such as "WINDOWS-1252" or "CP437"). A sequence the page
// does not define becomes U+FFFD, or with strict throws EConvertError naming the page and the byte offset
// (a single-byte page defines every byte).
std::string CodePageToUtf8(std::string_view bytes, const std::string& codePage, bool strict = false);
std::string Utf8ToCodePage(std::string_view text, const std::string& codePage);

bool IsValidUtf8(std::string_view bytes);
// The offset of the first byte that starts no valid UTF-8 sequence; npos when the bytes are valid UTF-8.
size_t InvalidUtf8At(std::string_view bytes);
// Broken UTF-8 sequences replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

std::string Utf8ToUtf16LE(std::string_view text);
std::string Utf8ToUtf16BE(std::string_view text);
std::string Utf16LEToUtf8(std::string_view bytes);
std::string Utf16BEToUtf8(std::string_view bytes);

// The byte-order mark of an encoding ("" for Ansi).
std::string ByteOrderMark(TTextEncoding encoding);

struct TDecodedText {
    std::string text;  // UTF-8
    TTextEncoding encoding = TTextEncoding::Utf8;
    bool hadBom = false;
};

// Bytes of unknown encoding to UTF-8: a byte-order mark decides (UTF-8, UTF-16 LE, UTF-16 BE; the mark
// is dropped); without one, valid UTF-8 is taken as UTF-8, anything else as the ANSI code page.
TDecodedText DecodeText(std::string_view bytes);
// Bytes of a known encoding to UTF-8; a leading mark of that encoding is dropped. Bytes that do not
// decode (broken UTF-8 read as UTF-8, say) become U+FFFD, so the result is always valid UTF-8.
std::string DecodeText(std::string_view bytes, TTextEncoding encoding);
// UTF-8 text to bytes of an encoding, with its byte-order mark in front when withBom (never for Ansi).
std::string EncodeText(std::string_view text, TTextEncoding encoding, bool withBom);

// Whole text files. Reading with no stated encoding follows DecodeText; failures are EInOutError.
std::string ReadTextFile(const std::string& path);
TDecodedText ReadTextFileDetected(const std::string& path);
std::string ReadTextFile(const std::string& path, TTextEncoding encoding);
// Creates or overwrites path with text in the encoding; line ends are written as they are in text.
void WriteTextFile(const std::string& path, std::string_view text, TTextEncoding encoding, bool withBom);

// A text file written line by line: created (or overwritten) when constructed, closed when destroyed.
// Every line ends with CR LF. A path already held open by another writer of this process is refused,
// so that callers who pick the first free log name get distinct files. Failures are EInOutError
// ("I/O error 32" for a path in use, "I/O error <n>" for the others, n the number clients and logs know).
class TTextFileWriter {
public:
    explicit TTextFileWriter(const std::string& path, TTextEncoding encoding = TTextEncoding::Utf8,
                             bool withBom = false);
    ~TTextFileWriter();
    TTextFileWriter(const TTextFileWriter&) = delete;
    TTextFileWriter& operator=(const TTextFileWriter&) = delete;

    void WriteLine(std::string_view line);
    void Write(std::string_view text);
    void Flush();
    void Close();
    bool IsOpen() const;
    const std::string& Path() const { return path_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string path_;
    TTextEncoding encoding_;
};

}  // namespace platform
