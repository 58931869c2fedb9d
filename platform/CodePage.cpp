/*
 * Converts text between UTF-8 and code pages or UTF-16, and reads and writes text files in those
 * encodings. A code page is looked up by name under one mutex, built through iconv and then shared
 * as a read-only description, so conversions run outside the lock. Single-byte pages convert by
 * table; other pages open an iconv descriptor per call. The page used for Ansi text is
 * process-wide state. Reading a file loads all its bytes before decoding them, while the line
 * writer encodes each piece as it comes and holds its path in a second process-wide registry until
 * Close.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace platform {

namespace {

// Lies above U+10FFFF, the last code point, so it cannot collide with a real decoding result.
constexpr char32_t kUndefined = 0xFFFFFFFF;

// One open iconv descriptor, closed on scope exit.
class IconvHandle {
public:
    IconvHandle(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle() {
        if (ok()) iconv_close(cd_);
    }
    // A copy would close the same descriptor twice.
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // iconv_open reports failure as (iconv_t)-1, not as null.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
    // With all arguments null, iconv drops any shift state or half-read sequence and returns to
    // its initial state.
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

// A single-byte code page as two tables, built once from iconv.
struct SingleByteTable {
    bool asciiSame = false;  // bytes below 0x80 stand for themselves
    std::array<char32_t, 256> decode{};
    // The UTF-8 form of each entry in decode, worked out beforehand so that decoding a byte is a
    // plain append.
    std::array<std::string, 256> decodeUtf8;
    // The reverse of decode. Filled with emplace, so when two bytes decode to the same code point
    // the lower byte is kept.
    std::unordered_map<char32_t, unsigned char> encode;
};

// What is known about one code page name.
struct CodePageInfo {
    std::string name;
    std::shared_ptr<const SingleByteTable> table;  // null for multi-byte pages
};

// Feeds each of the 256 byte values to iconv on its own to learn whether the page is single-byte.
// Returns null when iconv does not know the name, and a description without a table when some byte
// needs a following one.
std::shared_ptr<const CodePageInfo> BuildCodePage(const std::string& name) {
    // The byte order is named because plain "UTF-32" may put a byte order mark in front of the
    // output, which would upset the four-byte check below.
    IconvHandle cd("UTF-32LE", name);
    if (!cd.ok()) return nullptr;
    auto table = std::make_shared<SingleByteTable>();
    bool singleByte = true;
    for (int b = 0; b < 256 && singleByte; ++b) {
        // Each byte must be judged alone, so nothing left over from the previous one may remain in
        // the descriptor.
        cd.reset();
        char in = static_cast<char>(b);
        char out[16];
        char* inPtr = &in;
        size_t inLeft = 1;
        char* outPtr = out;
        size_t outLeft = sizeof out;
        size_t rc = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<size_t>(-1)) {
            // EINVAL means the input ended inside a sequence. An undefined byte gives EILSEQ
            // instead and leaves the page single-byte.
            if (errno == EINVAL) singleByte = false;  // a lead byte of a longer sequence
            table->decode[static_cast<size_t>(b)] = kUndefined;
            continue;
        }
        // One code point in UTF-32 is four bytes. No output, as from a shift byte, or several code
        // points cannot be held in the table.
        if (sizeof out - outLeft != 4) {
            singleByte = false;
            continue;
        }
        uint32_t cp;
        std::memcpy(&cp, out, 4);
        table->decode[static_cast<size_t>(b)] = cp;
    }
    auto info = std::make_shared<CodePageInfo>();
    info->name = name;
    if (!singleByte) return info;
    // Undefined bytes stand for the code point of the same number, as long as no defined byte does.
    for (int b = 0; b < 256; ++b) {
        // Defined bytes enter encode first, so the pass over the undefined ones cannot take a code
        // point away from them.
        char32_t cp = table->decode[static_cast<size_t>(b)];
        if (cp != kUndefined) table->encode.emplace(cp, static_cast<unsigned char>(b));
    }
    for (int b = 0; b < 256; ++b) {
        if (table->decode[static_cast<size_t>(b)] != kUndefined) continue;
        char32_t cp = static_cast<char32_t>(b);
        table->decode[static_cast<size_t>(b)] = cp;
        // Adds nothing when a defined byte already has this code point. Otherwise the byte
        // survives a round trip: if iconv leaves 0x81 undefined, it decodes to U+0081 and encodes
        // back to 0x81.
        table->encode.emplace(cp, static_cast<unsigned char>(b));
    }
    for (int b = 0; b < 256; ++b)
        AppendUtf8(table->decodeUtf8[static_cast<size_t>(b)], table->decode[static_cast<size_t>(b)]);
    // Checked after the gaps are filled. One differing byte below 0x80 turns off the bulk ASCII
    // copy for the whole page, and the converters then test byte by byte.
    table->asciiSame = true;
    for (int b = 0; b < 0x80; ++b)
        if (table->decode[static_cast<size_t>(b)] != static_cast<char32_t>(b)) table->asciiSame = false;
    info->table = table;
    return info;
}

// The pages built so far and the current Ansi page, both guarded by mutex. The pages are const and
// shared, so a conversion under way keeps its page alive when another becomes current.
struct CodePageRegistry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const CodePageInfo>> known;
    // Null until the first use or SetAnsiCodePage.
    std::shared_ptr<const CodePageInfo> ansi;
};

// A function-local static is built on first call, so it is ready even for callers that run during
// static initialisation.
CodePageRegistry& Registry() {
    static CodePageRegistry r;
    return r;
}

// The caller must hold r.mutex. Names are matched without regard to case, but the description
// keeps the spelling that was asked for first. An unknown name is not remembered, so it is tried
// again at each call.
std::shared_ptr<const CodePageInfo> FindCodePageLocked(CodePageRegistry& r, const std::string& name) {
    std::string key = UpperCase(name);
    auto it = r.known.find(key);
    if (it != r.known.end()) return it->second;
    auto info = BuildCodePage(name);
    if (info) r.known.emplace(key, info);
    return info;
}

// Raises EConvertError for an unknown name, so the result is never null.
std::shared_ptr<const CodePageInfo> CodePage(const std::string& name) {
    auto& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto info = FindCodePageLocked(r, name);
    if (!info) throw EConvertError("Code page '" + name + "' is not supported");
    return info;
}

std::shared_ptr<const CodePageInfo> AnsiPage() {
    auto& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.ansi) {
        // Calls the locked lookup directly: CodePage would take the same non-recursive mutex again
        // and deadlock.
        r.ansi = FindCodePageLocked(r, "WINDOWS-1252");
        if (!r.ansi) throw EConvertError("Code page 'WINDOWS-1252' is not supported");
    }
    return r.ansi;
}

// The length of the run of bytes below 0x80 at the start of s, read a word at a time.
size_t AsciiPrefix(std::string_view s) {
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        // memcpy reads the word without any alignment demand on the text.
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        // The mask keeps the top bit of each of the eight bytes, so a nonzero result means one of
        // them is 0x80 or above.
        if (const uint64_t high = w & 0x8080808080808080ull) {
            // In little-endian order the lowest set bit belongs to the first such byte. If that is
            // the third byte, bit 23 is set and 23 / 8 gives 2 ASCII bytes before it. Other byte
            // orders leave the word to the byte loop below.
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<size_t>(std::countr_zero(high) / 8);
            break;
        }
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// Turns bytes of the page into UTF-8. A table page has an entry for each byte, so strict matters
// only on the iconv path, where it raises instead of putting in U+FFFD.
std::string DecodeWith(const CodePageInfo& page, std::string_view bytes, bool strict = false) {
    std::string out;
    if (page.table) {
        const size_t same = page.table->asciiSame ? AsciiPrefix(bytes) : 0;
        // Pure ASCII, and empty input on any table page, is returned as it is.
        if (same == bytes.size()) return std::string(bytes);
        out.reserve(bytes.size() + bytes.size() / 8);
        out.append(bytes.substr(0, same));
        for (char c : bytes.substr(same)) {
            auto b = static_cast<unsigned char>(c);
            if (b < 0x80 && page.table->decode[b] == b)
                out.push_back(c);
            else
                out += page.table->decodeUtf8[b];
        }
        return out;
    }
    // A descriptor carries conversion state, so each call opens its own instead of sharing one
    // between threads.
    IconvHandle cd("UTF-8", page.name);
    if (!cd.ok()) throw EConvertError("Code page '" + page.name + "' is not supported");
    // iconv's signature wants a non-const pointer, though it does not write to the input.
    char* inPtr = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    // The 16 spare bytes leave room for at least one character even for tiny input, so a full
    // buffer still means progress.
    std::string buffer(bytes.size() * 4 + 16, '\0');
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        // iconv may have converted part of the input before it stopped, so the output is kept
        // before the result is examined.
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc != static_cast<size_t>(-1)) break;
        // The buffer is full; the next round reuses it and goes on from where inPtr now stands.
        if (errno == E2BIG) continue;
        // A byte the page does not define, or a sequence cut off at the end.
        if (strict)
            throw EConvertError("The text is not valid " + page.name + " at byte " +
                                std::to_string(bytes.size() - inLeft));
        AppendUtf8(out, 0xFFFD);
        // Skips a single byte, so the bytes after it get a chance to decode. A sequence cut off
        // after two bytes can therefore give more than one U+FFFD.
        ++inPtr;
        --inLeft;
        cd.reset();
    }
    return out;
}

// Turns UTF-8 into bytes of the page. It does not fail on a character the page lacks but writes
// "?", so the loss is silent.
std::string EncodeWith(const CodePageInfo& page, std::string_view text) {
    std::string out;
    if (page.table) {
        size_t pos = page.table->asciiSame ? AsciiPrefix(text) : 0;
        if (pos == text.size()) return std::string(text);
        out.reserve(text.size());
        out.append(text.substr(0, pos));
        while (pos < text.size()) {
            auto b = static_cast<unsigned char>(text[pos]);
            if (b < 0x80 && page.table->decode[b] == b) {
                out.push_back(static_cast<char>(b));
                ++pos;
                continue;
            }
            // Moves pos past the character it reads. Broken UTF-8 comes back as U+FFFD and ends as
            // "?" unless the page has that character.
            char32_t cp = NextCodePoint(text, pos);
            auto it = page.table->encode.find(cp);
            out.push_back(it != page.table->encode.end() ? static_cast<char>(it->second) : '?');
        }
        return out;
    }
    IconvHandle cd(page.name, "UTF-8");
    if (!cd.ok()) throw EConvertError("Code page '" + page.name + "' is not supported");
    char* inPtr = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    std::string buffer(text.size() * 2 + 16, '\0');
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // A character the page cannot hold (or broken UTF-8): one "?" for it.
        out.push_back('?');
        size_t at = static_cast<size_t>(inPtr - text.data());
        size_t next = at;
        // Used for its step alone: it tells how many bytes the rejected character takes, so a
        // three-byte character gives one "?" and not three.
        NextCodePoint(text, next);
        inLeft -= next - at;
        inPtr += next - at;
        cd.reset();
    }
    // Return to the initial shift state (stateful pages).
    char tail[16];
    char* outPtr = tail;
    size_t outLeft = sizeof tail;
    iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(tail, sizeof tail - outLeft);
    return out;
}

void AppendUtf16(std::string& out, char16_t unit, bool bigEndian) {
    char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    if (bigEndian) {
        out.push_back(hi);
        out.push_back(lo);
    } else {
        out.push_back(lo);
        out.push_back(hi);
    }
}

std::string ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    // Enough for any input: one to three bytes of UTF-8 become one two-byte unit, and four bytes
    // become two units.
    out.reserve(text.size() * 2);
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = NextCodePoint(text, pos);
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair. U+1F600 less 0x10000 is 0xF600; the
            // upper ten bits are 0x3D and the lower ten 0x200, giving D83D DE00.
            cp -= 0x10000;
            AppendUtf16(out, static_cast<char16_t>(0xD800 + (cp >> 10)), bigEndian);
            AppendUtf16(out, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), bigEndian);
        } else {
            AppendUtf16(out, static_cast<char16_t>(cp), bigEndian);
        }
    }
    return out;
}

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    // Reads two bytes, so the caller must make sure that at + 1 is inside the text.
    auto unit = [&](size_t at) -> char16_t {
        auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    size_t i = 0;
    while (i + 1 < bytes.size()) {
        char16_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < bytes.size()) {
            char16_t v = unit(i);
            // When v is no low surrogate, i stays in front of it and the next round decodes it on
            // its own.
            if (v >= 0xDC00 && v <= 0xDFFF) {
                i += 2;
                // Joins the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is
                // U+1F600.
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
                continue;
            }
        }
        AppendUtf8(out, u);  // unpaired surrogates become U+FFFD
    }
    if (i < bytes.size()) AppendUtf8(out, 0xFFFD);  // odd byte at the end
    return out;
}

std::filesystem::path FileSystemPath(const std::string& path) {
    return std::filesystem::path(NativePath(path));
}

}  // namespace

// --- Code pages ----------------------------------------------------------------------------------

void SetAnsiCodePage(const std::string& name) {
    // Switches the page for later Ansi conversions in the whole process. An unknown name raises
    // before the assignment, so the old page stays in force.
    auto& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto info = FindCodePageLocked(r, name);
    if (!info) throw EConvertError("Code page '" + name + "' is not supported");
    r.ansi = info;
}

std::string AnsiCodePage() {
    return AnsiPage()->name;
}

std::string AnsiToUtf8(std::string_view bytes) {
    // The temporary shared pointer lives until the end of this statement, so the page stays valid
    // during the conversion even if another thread changes the current one.
    return DecodeWith(*AnsiPage(), bytes);
}
std::string Utf8ToAnsi(std::string_view text) {
    return EncodeWith(*AnsiPage(), text);
}

std::string CodePageToUtf8(std::string_view bytes, const std::string& codePage, bool strict) {
    return DecodeWith(*CodePage(codePage), bytes, strict);
}

std::string Utf8ToCodePage(std::string_view text, const std::string& codePage) {
    return EncodeWith(*CodePage(codePage), text);
}

// Returns the offset of the first byte that starts no valid sequence, or npos when the whole text
// is valid; empty text is valid.
size_t InvalidUtf8At(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            // Advances by at least one, since the byte at pos is itself ASCII.
            pos += AsciiPrefix(bytes.substr(pos));
            continue;
        }
        // the sequences of two and three bytes, checked here; the rest by NextCodePoint
        const size_t left = bytes.size() - pos;
        const auto follows = [&](size_t offset) {
            return (static_cast<unsigned char>(bytes[pos + offset]) & 0xC0) == 0x80;
        };
        // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
        if (b >= 0xC2 && b <= 0xDF && left > 1 && follows(1)) {
            pos += 2;
            continue;
        }
        if (b >= 0xE0 && b <= 0xEF && left > 2 && follows(1) && follows(2)) {
            const char32_t cp = (char32_t{b} & 0x0F) << 12 |
                                (static_cast<unsigned char>(bytes[pos + 1]) & 0x3Fu) << 6 |
                                (static_cast<unsigned char>(bytes[pos + 2]) & 0x3Fu);
            // Refuses overlong forms and surrogates. E0 80 80 would give 0 and ED A0 80 would give
            // U+D800, while EF BF BD gives a genuine U+FFFD and passes.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return pos;
            pos += 3;
            continue;
        }
        const size_t before = pos;
        const char32_t cp = NextCodePoint(bytes, pos);
        // U+FFFD itself is three bytes; a broken sequence advances one byte.
        if (cp == 0xFFFD && pos - before != 3) return before;
    }
    return std::string_view::npos;
}

bool IsValidUtf8(std::string_view bytes) {
    return InvalidUtf8At(bytes) == std::string_view::npos;
}

// Valid text is copied unchanged. Otherwise each broken byte becomes U+FFFD: "a", FF, "b" grows
// from three bytes to five.
std::string SanitizeUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t pos = 0;
    while (pos < bytes.size()) AppendUtf8(out, NextCodePoint(bytes, pos));
    return out;
}

std::string Utf8ToUtf16LE(std::string_view text) {
    return ToUtf16(text, false);
}
std::string Utf8ToUtf16BE(std::string_view text) {
    return ToUtf16(text, true);
}
std::string Utf16LEToUtf8(std::string_view bytes) {
    return FromUtf16(bytes, false);
}
std::string Utf16BEToUtf8(std::string_view bytes) {
    return FromUtf16(bytes, true);
}

// Ansi has no mark and gives an empty string, which callers rely on to mean that there is nothing
// to write or strip.
std::string ByteOrderMark(TTextEncoding encoding) {
    switch (encoding) {
        case TTextEncoding::Utf8:
            return "\xEF\xBB\xBF";
        case TTextEncoding::Utf16LE:
            return "\xFF\xFE";
        case TTextEncoding::Utf16BE:
            return "\xFE\xFF";
        case TTextEncoding::Ansi:
            break;
    }
    return {};
}

// Detects the encoding: a byte order mark decides first, then valid UTF-8 is taken as such, and
// the rest is read as Ansi. A lone byte E9 is not valid UTF-8, so it goes through the Ansi page.
// Empty input and pure ASCII are reported as Utf8.
TDecodedText DecodeText(std::string_view bytes) {
    TDecodedText r;
    for (TTextEncoding e : {TTextEncoding::Utf8, TTextEncoding::Utf16LE, TTextEncoding::Utf16BE}) {
        std::string bom = ByteOrderMark(e);
        if (bytes.starts_with(bom)) {
            r.encoding = e;
            r.hadBom = true;
            r.text = DecodeText(bytes.substr(bom.size()), e);
            return r;
        }
    }
    if (IsValidUtf8(bytes)) {
        r.encoding = TTextEncoding::Utf8;
        r.text = std::string(bytes);
    } else {
        r.encoding = TTextEncoding::Ansi;
        r.text = AnsiToUtf8(bytes);
    }
    return r;
}

// The caller's encoding is taken as given. Just the mark belonging to that encoding is dropped;
// the mark of another one is decoded like ordinary text.
std::string DecodeText(std::string_view bytes, TTextEncoding encoding) {
    std::string bom = ByteOrderMark(encoding);
    if (!bom.empty() && bytes.starts_with(bom)) bytes.remove_prefix(bom.size());
    switch (encoding) {
        case TTextEncoding::Utf8:
            return SanitizeUtf8(bytes);
        case TTextEncoding::Utf16LE:
            return Utf16LEToUtf8(bytes);
        case TTextEncoding::Utf16BE:
            return Utf16BEToUtf8(bytes);
        case TTextEncoding::Ansi:
            break;
    }
    return AnsiToUtf8(bytes);
}

std::string EncodeText(std::string_view text, TTextEncoding encoding, bool withBom) {
    std::string out = withBom ? ByteOrderMark(encoding) : std::string();
    switch (encoding) {
        case TTextEncoding::Utf8:
            // UTF-8 passes through without a validity check, unlike on reading, where it is
            // sanitized.
            out.append(text);
            break;
        case TTextEncoding::Utf16LE:
            out += Utf8ToUtf16LE(text);
            break;
        case TTextEncoding::Utf16BE:
            out += Utf8ToUtf16BE(text);
            break;
        case TTextEncoding::Ansi:
            out += Utf8ToAnsi(text);
            break;
    }
    return out;
}

// --- Whole files ---------------------------------------------------------------------------------

namespace {

// Binary mode keeps line ends and all other bytes as they are in the file. Raises EInOutError when
// opening or reading fails.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(FileSystemPath(path), std::ios::binary);
    if (!in) throw EInOutError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EInOutError("Cannot read file \"" + path + "\". " + std::strerror(errno));
    return bytes;
}

// The I/O error number reported for a failed file creation (the numbers clients and logs know).
int IoErrorCode(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return 3;  // path not found
        case EMFILE:
        case ENFILE:
            return 4;  // too many open files
        default:
            return 5;  // access denied
    }
}

// The paths of the line writers now open in this process, guarded by mutex.
struct OpenWriters {
    std::mutex mutex;
    std::set<std::string> paths;
};

OpenWriters& Writers() {
    static OpenWriters w;
    return w;
}

// Makes different spellings of a path compare equal: "logs/../a.txt" and "a.txt" give the same
// key. The work is on the text of the path, so the file need not exist yet.
std::string RegistryKey(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(FileSystemPath(path), ec);
    // Without an absolute form the path as given still serves as a key.
    if (ec) p = FileSystemPath(path);
    return p.lexically_normal().string();
}

}  // namespace

std::string ReadTextFile(const std::string& path) {
    return DecodeText(ReadBytes(path)).text;
}

TDecodedText ReadTextFileDetected(const std::string& path) {
    return DecodeText(ReadBytes(path));
}

std::string ReadTextFile(const std::string& path, TTextEncoding encoding) {
    return DecodeText(ReadBytes(path), encoding);
}

void WriteTextFile(const std::string& path, std::string_view text, TTextEncoding encoding, bool withBom) {
    // Encoding comes before the file is opened and truncated, so a conversion that raises leaves
    // an existing file as it was.
    std::string bytes = EncodeText(text, encoding, withBom);
    std::ofstream out(FileSystemPath(path), std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream's buffer, so the check after it catches both a failed write and a
    // failed flush.
    out.close();
    if (!out) throw EInOutError("Cannot write file \"" + path + "\". " + std::strerror(errno));
}

// --- Line writer ---------------------------------------------------------------------------------

struct TTextFileWriter::State {
    std::FILE* file = nullptr;
    std::string key;
};

// Claims the path, then creates or empties the file, then writes the mark. A constructor that
// raises gets no destructor call, so each failure path gives back by hand what was already taken.
TTextFileWriter::TTextFileWriter(const std::string& path, TTextEncoding encoding, bool withBom)
    : state_(std::make_unique<State>()), path_(path), encoding_(encoding) {
    std::string key = RegistryKey(path);
    auto& w = Writers();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        // The claim must come before fopen, because "wb" empties the file and would destroy what
        // another writer has put there.
        if (!w.paths.insert(key).second) throw EInOutError("I/O error 32");
    }
    state_->file = std::fopen(FileSystemPath(path).c_str(), "wb");
    if (!state_->file) {
        // Saved at once, since the lock and the erase that follow may change errno.
        int err = errno;
        std::lock_guard<std::mutex> lock(w.mutex);
        w.paths.erase(key);
        throw EInOutError("I/O error " + std::to_string(IoErrorCode(err)));
    }
    // Set before the mark is written, because Close releases the path by this key.
    state_->key = key;
    std::string bom = withBom ? ByteOrderMark(encoding) : std::string();
    if (!bom.empty() && std::fwrite(bom.data(), 1, bom.size(), state_->file) != bom.size()) {
        int err = errno;
        Close();
        throw EInOutError("I/O error " + std::to_string(IoErrorCode(err)));
    }
}

// A failed close raises, and an exception leaving a destructor would end the program. Callers who
// need to know about a failed close must call Close themselves.
TTextFileWriter::~TTextFileWriter() {
    try {
        Close();
    } catch (...) {
        // Closing in a destructor: nothing left to report to.
    }
}

// Each call is encoded by itself. Outside UTF-8 the text must therefore hold whole characters, as
// one split over two calls is not put together again.
void TTextFileWriter::Write(std::string_view text) {
    if (!state_->file) throw EInOutError("I/O error 103");  // file not open
    std::string bytes =
        encoding_ == TTextEncoding::Utf8 ? std::string(text) : EncodeText(text, encoding_, false);
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), state_->file) != bytes.size())
        throw EInOutError("I/O error " + std::to_string(IoErrorCode(errno)));
}

void TTextFileWriter::WriteLine(std::string_view line) {
    std::string text(line);
    // Added before encoding, so the line end takes the file's encoding too: "ab" in UTF-16LE is
    // written as 8 bytes.
    text += "\r\n";
    Write(text);
}

// Hands the C library's buffer to the system. Does nothing on a closed writer, whereas Write
// raises.
void TTextFileWriter::Flush() {
    if (state_->file && std::fflush(state_->file) != 0)
        throw EInOutError("I/O error " + std::to_string(IoErrorCode(errno)));
}

bool TTextFileWriter::IsOpen() const {
    return state_->file != nullptr;
}

// Can be called repeatedly; later calls return at once. The path is released even when fclose
// fails, and the error is raised last.
void TTextFileWriter::Close() {
    if (!state_->file) return;
    int rc = std::fclose(state_->file);
    int err = errno;
    // fclose gives up the stream even when it fails, so the pointer must not be used or closed
    // again.
    state_->file = nullptr;
    {
        auto& w = Writers();
        std::lock_guard<std::mutex> lock(w.mutex);
        // Done after fclose, so a new writer for this path cannot empty the file while buffered
        // text is still being written.
        w.paths.erase(state_->key);
    }
    if (rc != 0) throw EInOutError("I/O error " + std::to_string(IoErrorCode(err)));
}

}  // namespace platform
