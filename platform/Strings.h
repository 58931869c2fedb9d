#pragma once
// Text helpers of the run-time layer. Text is UTF-8 in std::string. Positions and counts of Copy, Pos,
// Delete and Insert are 1-based byte positions, as the callers' algorithms are written; the Utf8*
// helpers count code points where a length limit is about characters. Case folding is ASCII-only:
// only the 26 letters A-Z/a-z change, every other byte (accented letters included) stays as it is.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TFormatSettings;

constexpr int MaxInt = 2147483647;

// --- 1-based positions ---------------------------------------------------------------------------

// Up to count bytes from index (1-based). An index below 1 counts as 1 without shortening count; an
// index past the end or a count below 1 gives "".
std::string Copy(std::string_view s, int index, int count = MaxInt);
// 1-based position of the first occurrence of sub in s, case-sensitive; 0 when absent or sub is empty.
int Pos(std::string_view sub, std::string_view s);
// As Pos, searching from offset (1-based); 0 when offset is below 1 or past the end.
int PosEx(std::string_view sub, std::string_view s, int offset = 1);
inline int Pos(char c, std::string_view s) {
    return Pos(std::string_view(&c, 1), s);
}
inline int PosEx(char c, std::string_view s, int offset = 1) {
    return PosEx(std::string_view(&c, 1), s, offset);
}
// Removes count bytes from index; nothing when index < 1 or index > length; count is cut at the end.
void Delete(std::string& s, int index, int count);
// Inserts sub before index; index < 1 counts as 1; past the end appends.
void Insert(std::string_view sub, std::string& s, int index);
// 1-based position of the last byte of s that is one of delimiters; 0 when none.
int LastDelimiter(std::string_view delimiters, std::string_view s);
std::string LeftStr(std::string_view s, int count);
std::string RightStr(std::string_view s, int count);

// --- Blanks and case -----------------------------------------------------------------------------

// Remove every character up to ' ' (control characters included) from both ends / the left / the right.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Case-insensitive comparison: each byte folded to ASCII lower case, then compared as unsigned bytes.
// This is the single case-insensitive collation of the system (string-list sorting uses it too).
int CompareText(std::string_view a, std::string_view b);
// Ordinal comparison of the bytes (for valid UTF-8 this is code-point order).
int CompareStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
bool SameStr(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
bool ContainsText(std::string_view s, std::string_view sub);
bool StartsStr(std::string_view prefix, std::string_view s);
bool EndsStr(std::string_view suffix, std::string_view s);
bool ContainsStr(std::string_view s, std::string_view sub);

// --- Replace and quote ---------------------------------------------------------------------------

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;

// Replaces the first occurrence of from (every occurrence with rfReplaceAll, left to right, inserted
// text never searched again); rfIgnoreCase matches with ASCII folding. An empty from changes nothing.
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          TReplaceFlags flags = 0);
// Wraps s in quote characters, doubling every quote inside.
std::string QuotedStr(std::string_view s, char quote = '\'');
// Appends QuotedStr(s, quote) to out.
void AppendQuotedStr(std::string& out, std::string_view s, char quote = '\'');
// Reverse of QuotedStr: a text that starts with quote yields the quoted part with doubled quotes made
// single (an unclosed quote runs to the end); any other text comes back unchanged.
std::string DequotedStr(std::string_view s, char quote = '\'');
// Reads a quoted item starting at s[pos] (which must be quote); advances pos past the closing quote.
std::string ExtractQuotedStr(std::string_view s, size_t& pos, char quote);
std::string StringOfChar(char c, int count);
std::string DupeString(std::string_view s, int count);

// --- Characters (code points) --------------------------------------------------------------------

// Number of code points (bytes that do not continue a UTF-8 sequence).
int Utf8Length(std::string_view s);
// Copy counted in code points: index and count as in Copy, never cutting inside a character.
std::string Utf8Copy(std::string_view s, int index, int count = MaxInt);
// The first count code points (the whole text when it is shorter).
std::string Utf8LeftStr(std::string_view s, int count);
// Length in UTF-16 code units: characters beyond U+FFFF count two.
int Utf16Length(std::string_view s);
// Copy counted in UTF-16 code units (index 1-based, clamped as in Copy); half of a surrogate pair at
// either end of the range comes out as U+FFFD.
std::string Utf16Copy(std::string_view s, int index, int count = MaxInt);
// Comparison in UTF-16 code-unit order (differs from byte order only for U+E000-U+FFFF against
// characters beyond U+FFFF, which UTF-16 places first).
int CompareUtf16(std::string_view a, std::string_view b);
// Every character outside ASCII (and every byte of a broken sequence) becomes "?".
std::string ToAsciiText(std::string_view s);
// Appends the UTF-8 form of a code point (invalid ones as U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);
// Decodes the code point starting at s[pos] and advances pos; a broken sequence yields U+FFFD and
// advances one byte.
char32_t NextCodePoint(std::string_view s, size_t& pos);

// --- Format --------------------------------------------------------------------------------------

// One argument of Format: an integer (32- or 64-bit, which decides the width of %x of a negative
// value), a floating-point number or a text.
class FormatArg {
public:
    enum class Kind { Int, Float, Text };
    FormatArg(int v) : kind_(Kind::Int), int_(v), is32_(true) {}
    FormatArg(unsigned v) : kind_(Kind::Int), int_(v), is32_(false) {}
    FormatArg(long v) : kind_(Kind::Int), int_(v), is32_(false) {}
    FormatArg(unsigned long v) : kind_(Kind::Int), int_(static_cast<int64_t>(v)), is32_(false) {}
    FormatArg(long long v) : kind_(Kind::Int), int_(v), is32_(false) {}
    FormatArg(unsigned long long v) : kind_(Kind::Int), int_(static_cast<int64_t>(v)), is32_(false) {}
    FormatArg(double v) : kind_(Kind::Float), float_(v) {}
    FormatArg(float v) : kind_(Kind::Float), float_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text), text_(v ? v : "") {}
    FormatArg(std::string_view v) : kind_(Kind::Text), text_(v) {}
    FormatArg(const std::string& v) : kind_(Kind::Text), text_(v) {}
    FormatArg(char v) : kind_(Kind::Text), text_(1, v) {}

    Kind kind() const { return kind_; }
    int64_t asInt() const { return int_; }
    bool is32() const { return is32_; }
    double asFloat() const { return float_; }
    const std::string& asText() const { return text_; }

private:
    Kind kind_;
    int64_t int_ = 0;
    bool is32_ = false;
    double float_ = 0;
    std::string text_;
};

// Formats "%[index:][-][width][.precision]type" items, type one of d u x s f e g n and "%%".
// d: decimal, precision = minimum digits (zero-padded); u: unsigned; x: upper-case hex, precision =
// minimum digits; s: text, precision = maximum characters; f: fixed with precision decimals (2 when
// left out), rounded half away from zero on the 15-significant-digit decimal form; e: scientific;
// g: general (15 significant digits, no trailing zeros); n: as f with thousand separators. width pads
// with blanks on the left ("-": on the right); "*" takes width or precision from the arguments.
// Errors are EConvertError "Format '<fmt>' invalid or incompatible with argument" and
// "No argument for format '<fmt>'".
// The separators are those of the given settings, else of DefaultFormatSettings().
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args,
                   const TFormatSettings& settings);
std::string Format(std::string_view fmt, const std::vector<FormatArg>& args);
std::string Format(std::string_view fmt, const std::vector<FormatArg>& args, const TFormatSettings& settings);

// Fixed-point text of value with decimals digits after the separator, rounded half away from zero on
// its 15-significant-digit decimal form (so 2.675 gives "2.68" and 0.125 gives "0.13").
std::string FormatFixed(double value, int decimals, char decimalSeparator = '.');

// Every line end (CR LF, LF alone or CR alone) written as CR LF.
std::string AdjustLineBreaks(std::string_view s);

// --- Splitting, words, identifiers ----------------------------------------------------------------

// Every piece between the delimiters, empty ones included ("a,,b," gives a, "", b, ""); "" gives one
// empty piece. An empty delimiter gives the whole text as one piece.
std::vector<std::string> SplitString(std::string_view s, std::string_view delimiter);
std::string JoinStrings(const std::vector<std::string>& items, std::string_view separator);
// A letter or "_" followed by letters, digits and "_" (ASCII); with allowDots, dot-separated such names.
bool IsValidIdent(std::string_view s, bool allowDots = false);

// Breaks line into lines of at most maxCol bytes, breaking after one of breakChars (the character
// stays at the end of its line) and inserting breakStr. A word longer than maxCol is not cut, text in
// single or double quotes is not broken, and line breaks already in the text start a new count.
std::string WrapText(std::string_view line, std::string_view breakStr, std::string_view breakChars,
                     int maxCol);
// WrapText with CR LF and the break characters blank, hyphen and tab.
std::string WrapText(std::string_view line, int maxCol = 45);

// --- Random numbers and GUIDs --------------------------------------------------------------------

// 0 .. range-1 (0 when range < 1), from one process-wide generator.
int Random(int range);
// Seeds the process-wide generator (for repeatable runs); Randomize seeds it from the clock.
void SetRandSeed(uint32_t seed);
void Randomize();
// A new random GUID as "{" + 32 upper-case hex digits in groups 8-4-4-4-12 + "}".
std::string NewGuidText();

}  // namespace platform
