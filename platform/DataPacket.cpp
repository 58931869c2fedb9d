#include "platform/DataPacket.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <pugixml.hpp>
#include <unordered_map>

#include "platform/Base64.h"
#include "platform/CdsText.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DateTimeParts.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "platform/XmlText.h"

namespace platform {

namespace {

struct TypeWord {
    TFieldType Type;
    const char* Word;
    const char* SubType;  // "" for none
};

// The field type words of the packet format. The first entry of a type is the one written.
const TypeWord kTypeWords[] = {
    {TFieldType::ftString, "string", ""},
    {TFieldType::ftFixedChar, "string", "FixedChar"},
    {TFieldType::ftGuid, "string", "Guid"},
    {TFieldType::ftWideString, "string.uni", ""},
    {TFieldType::ftFixedWideChar, "string.uni", "FixedChar"},
    {TFieldType::ftShortint, "i1", ""},
    {TFieldType::ftSmallint, "i2", ""},
    {TFieldType::ftInteger, "i4", ""},
    {TFieldType::ftAutoInc, "i4", "Autoinc"},
    {TFieldType::ftLargeint, "i8", ""},
    {TFieldType::ftByte, "ui1", ""},
    {TFieldType::ftWord, "ui2", ""},
    {TFieldType::ftLongWord, "ui4", ""},
    {TFieldType::ftBoolean, "boolean", ""},
    {TFieldType::ftFloat, "r8", ""},
    {TFieldType::ftCurrency, "r8", "Money"},
    {TFieldType::ftSingle, "r4", ""},
    {TFieldType::ftExtended, "r10", ""},
    {TFieldType::ftBCD, "fixed", ""},
    {TFieldType::ftFMTBcd, "fixedFMT", ""},
    {TFieldType::ftDate, "date", ""},
    {TFieldType::ftTime, "time", ""},
    {TFieldType::ftDateTime, "dateTime", ""},
    {TFieldType::ftTimeStamp, "SQLdateTime", ""},
    {TFieldType::ftBytes, "bytes", ""},
    {TFieldType::ftVarBytes, "bytes", "Varying"},
    {TFieldType::ftBlob, "bin.hex", "Binary"},
    {TFieldType::ftBlob, "bin.hex", ""},
    {TFieldType::ftMemo, "bin.hex", "Text"},
    {TFieldType::ftWideMemo, "bin.hex", "WideText"},
    {TFieldType::ftGraphic, "bin.hex", "Graphics"},
    {TFieldType::ftFmtMemo, "bin.hex", "Formatted"},
    {TFieldType::ftParadoxOle, "bin.hex", "Ole"},
    {TFieldType::ftDBaseOle, "bin.hex", "dBASEOle"},
    {TFieldType::ftTypedBinary, "bin.hex", "TypedBinary"},
    {TFieldType::ftOraBlob, "bin.hex", "HBinary"},
    {TFieldType::ftOraClob, "bin.hex", "HMemo"},
};

const char* const kFieldTypeNames[] = {
    "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
    "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
    "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
    "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
    "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
    "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
    "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
    "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
    "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
    "ftObject",       "ftSingle",
};

bool IsWideType(TFieldType type) {
    return type == TFieldType::ftWideString || type == TFieldType::ftFixedWideChar;
}

bool IsXmlNameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool IsXmlNameChar(unsigned char c) {
    return IsXmlNameStart(c) || std::isdigit(c) || c == '.' || c == '-';
}

bool IsXmlName(const std::string& s) {
    if (s.empty() || !IsXmlNameStart(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s)
        if (!IsXmlNameChar(c)) return false;
    return true;
}

void AppendEscaped(std::string& out, const std::string& s) {
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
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
                if (c < 0x20) {
                    out += "&#";
                    out += std::to_string(c);
                    out += ';';
                } else {
                    out += ch;
                }
        }
    }
}

void AppendAttr(std::string& out, const std::string& name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value);
    out += '"';
}

bool ParseInt64(const std::string& s, int64_t& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    // up to 18 digits cannot overflow: read them here, longer texts through from_chars
    const char* d = b != e && *b == '-' ? b + 1 : b;
    if (d != e && e - d <= 18) {
        int64_t n = 0;
        const char* p = d;
        for (; p != e && static_cast<unsigned char>(*p - '0') <= 9; ++p) n = n * 10 + (*p - '0');
        if (p == e) {
            v = d == b ? n : -n;
            return true;
        }
    }
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && b != e;
}

// The value of a digit; above 9 for any other byte.
inline unsigned DigitOf(char c) {
    return static_cast<unsigned char>(c) - unsigned{'0'};
}
// The number that two digits at p give; above 99 when one of them is no digit.
inline unsigned TwoDigits(const char* p) {
    const unsigned hi = DigitOf(p[0]), lo = DigitOf(p[1]);
    return hi > 9 || lo > 9 ? 100 : hi * 10 + lo;
}

// "yyyymmdd" at pos: the parts of a date that exists
bool ReadDateParts(const std::string& s, size_t pos, TDateTimeParts& p) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (s.size() < pos + 8) return false;
    const char* t = s.data() + pos;
    const unsigned century = TwoDigits(t), year = TwoDigits(t + 2), month = TwoDigits(t + 4),
                   day = TwoDigits(t + 6);
    if (century > 99 || year > 99 || month < 1 || month > 12 || day < 1) return false;
    p.Year = static_cast<int>(century * 100 + year);
    p.Month = static_cast<int>(month);
    p.Day = static_cast<int>(day);
    if (p.Year < 1) return false;
    const bool leap = p.Year % 4 == 0 && (p.Year % 100 != 0 || p.Year % 400 == 0);
    return p.Day <= kDays[p.Month - 1] + (p.Month == 2 && leap ? 1 : 0);
}

// "hh:nn:ss" at pos, optionally followed by milliseconds ("zzz" or ".zzz"): the parts of a time of day
bool ReadTimeParts(const std::string& s, size_t pos, TDateTimeParts& p) {
    if (s.size() < pos + 8 || s[pos + 2] != ':' || s[pos + 5] != ':') return false;
    const char* t = s.data() + pos;
    const unsigned hour = TwoDigits(t), minute = TwoDigits(t + 3), second = TwoDigits(t + 6);
    if (hour > 23 || minute > 59 || second > 59) return false;
    p.Hour = static_cast<int>(hour);
    p.Minute = static_cast<int>(minute);
    p.Second = static_cast<int>(second);
    p.Ms = 0;
    size_t at = pos + 8;
    if (at < s.size() && s[at] == '.') ++at;
    if (at < s.size()) {
        if (s.size() - at != 3) return false;
        const unsigned hundreds = DigitOf(s[at]), rest = TwoDigits(s.data() + at + 1);
        if (hundreds > 9 || rest > 99) return false;
        p.Ms = static_cast<int>(hundreds * 100 + rest);
    }
    return true;
}

// The parts of a packet date, time or date-time text; false when the text is no such value.
bool ReadPacketParts(TValueKind kind, const std::string& text, TDateTimeParts& parts) {
    parts = TDateTimeParts{1899, 12, 30, 0, 0, 0, 0};  // the day of a time alone
    if (kind == TValueKind::Date) return text.size() == 8 && ReadDateParts(text, 0, parts);
    if (kind == TValueKind::Time) return ReadTimeParts(text, 0, parts);
    // "yyyymmddThh:nn:sszzz"; a date alone is accepted as midnight.
    if (!ReadDateParts(text, 0, parts)) return false;
    if (text.size() == 8) return true;
    return (text[8] == 'T' || text[8] == 't' || text[8] == ' ') && ReadTimeParts(text, 9, parts);
}

// A number in its plain form (optional sign, digits, optionally a point and more digits), short enough to
// be within the range of a double: what the general reading accepts, without it.
bool IsPlainNumberText(const std::string& s) {
    size_t i = s.empty() || (s[0] != '-' && s[0] != '+') ? 0 : 1;
    if (i < s.size() && s[i] == '-' && s[0] == '+') ++i;  // "+-1" reads as "-1"
    const size_t digits = i;
    while (i < s.size() && static_cast<unsigned char>(s[i] - '0') <= 9) ++i;
    if (i == digits || s.size() > 300) return false;
    if (i == s.size()) return true;
    if (s[i] != '.' || ++i == s.size()) return false;
    while (i < s.size() && static_cast<unsigned char>(s[i] - '0') <= 9) ++i;
    return i == s.size();
}

[[noreturn]] void Fail(const std::string& source, const std::string& text, ptrdiff_t offset,
                       const std::string& what) {
    std::string where;
    if (offset > 0 && offset <= static_cast<ptrdiff_t>(text.size()) && text[offset - 1] == '<') --offset;
    if (offset >= 0) {
        int line = 1, col = 1;
        for (ptrdiff_t i = 0; i < offset && i < static_cast<ptrdiff_t>(text.size()); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        where = " at line " + std::to_string(line) + ", column " + std::to_string(col);
    }
    throw EDatabaseError("Error in data packet '" + source + "'" + where + ": " + what);
}

// True when the attribute name read is `want`.
bool IsAttrName(const char* name, const std::string& want) {
    for (size_t k = 0; k < want.size(); ++k)
        if (name[k] != want[k]) return false;  // also where the name read ends first
    return name[want.size()] == '\0';
}

// What the reader checks a column's values against: their kind, and the range of an integer column.
struct ValueRule {
    TValueKind Kind;
    int64_t Low = INT64_MIN, High = INT64_MAX;
};

// True when the text is a value of the rule's column; false sends the text to the full check, which gives
// the fault (or accepts a rarer form).
bool FitsRule(const ValueRule& rule, const std::string& text) {
    switch (rule.Kind) {
        case TValueKind::Text:
        case TValueKind::Bytes:
            return true;
        case TValueKind::Integer: {
            int64_t v;
            return ParseInt64(text, v) && v >= rule.Low && v <= rule.High;
        }
        case TValueKind::Float:
        case TValueKind::Decimal:
            return IsPlainNumberText(text);
        case TValueKind::Boolean:
            return text == "TRUE" || text == "FALSE";
        case TValueKind::Date:
        case TValueKind::Time:
        case TValueKind::DateTime: {
            TDateTimeParts parts;
            return ReadPacketParts(rule.Kind, text, parts);
        }
    }
    return false;
}

}  // namespace

TValueKind ValueKindOf(TFieldType type) {
    switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
        case TFieldType::ftLargeint:
        case TFieldType::ftLongWord:
        case TFieldType::ftShortint:
        case TFieldType::ftByte:
            return TValueKind::Integer;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftSingle:
        case TFieldType::ftExtended:
            return TValueKind::Float;
        case TFieldType::ftBCD:
        case TFieldType::ftFMTBcd:
            return TValueKind::Decimal;
        case TFieldType::ftBoolean:
            return TValueKind::Boolean;
        case TFieldType::ftDate:
            return TValueKind::Date;
        case TFieldType::ftTime:
            return TValueKind::Time;
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            return TValueKind::DateTime;
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
        case TFieldType::ftWideMemo:
        case TFieldType::ftGraphic:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
        case TFieldType::ftTypedBinary:
        case TFieldType::ftOraBlob:
        case TFieldType::ftOraClob:
            return TValueKind::Bytes;
        default:
            return TValueKind::Text;
    }
}

std::string FieldTypeName(TFieldType type) {
    auto i = static_cast<size_t>(type);
    if (i < sizeof(kFieldTypeNames) / sizeof(kFieldTypeNames[0])) return kFieldTypeNames[i];
    return "ftUnknown";
}

bool IsNumericFieldType(TFieldType type) {
    auto k = ValueKindOf(type);
    return k == TValueKind::Integer || k == TValueKind::Float || k == TValueKind::Decimal;
}

int TDataPacket::FieldIndex(const std::string& name) const {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (SameText(Fields[i].Name, name)) return static_cast<int>(i);
    return -1;
}

std::optional<std::string> TDataPacket::Param(const std::string& name) const {
    for (auto& p : Params)
        if (p.first == name) return p.second;
    return std::nullopt;
}

void TDataPacket::SetParam(const std::string& name, const std::string& value) {
    for (auto& p : Params)
        if (p.first == name) {
            p.second = value;
            return;
        }
    Params.emplace_back(name, value);
}

bool CheckPacketValue(TValueKind kind, const std::string& text, std::string& error) {
    switch (kind) {
        case TValueKind::Text:
        case TValueKind::Bytes:
            return true;
        case TValueKind::Integer: {
            int64_t v;
            if (ParseInt64(text, v)) return true;
            error = "'" + text + "' is not a valid integer value";
            return false;
        }
        case TValueKind::Float: {
            double v;
            if (IsPlainNumberText(text) || cdstext::ParsePacketFloat(text, v)) return true;
            error = "'" + text + "' is not a valid floating point value";
            return false;
        }
        case TValueKind::Decimal: {
            double v;
            if (IsPlainNumberText(text) || cdstext::ParsePacketFloat(text, v)) return true;
            error = "'" + text + "' is not a valid BCD value";
            return false;
        }
        case TValueKind::Boolean:
            if (SameText(text, "TRUE") || SameText(text, "FALSE")) return true;
            error = "'" + text + "' is not a valid boolean value";
            return false;
        case TValueKind::Date:
        case TValueKind::Time:
        case TValueKind::DateTime: {
            TDateTimeParts parts;
            if (ReadPacketParts(kind, text, parts)) return true;
            error = kind == TValueKind::Time   ? "'" + text + "' is not a valid time"
                    : kind == TValueKind::Date ? "'" + text + "' is not a valid date"
                                               : "'" + text + "' is not a valid date and time";
            return false;
        }
    }
    return true;
}

bool IntegerRange(TFieldType type, int64_t& low, int64_t& high) {
    switch (type) {
        case TFieldType::ftShortint:
            low = -128, high = 127;
            return true;
        case TFieldType::ftByte:
            low = 0, high = 255;
            return true;
        case TFieldType::ftSmallint:
            low = -32768, high = 32767;
            return true;
        case TFieldType::ftWord:
            low = 0, high = 65535;
            return true;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            low = -2147483648LL, high = 2147483647LL;
            return true;
        case TFieldType::ftLongWord:
            low = 0, high = 4294967295LL;
            return true;
        case TFieldType::ftLargeint:
            low = INT64_MIN, high = INT64_MAX;
            return true;
        default:
            return false;
    }
}

std::string RangeErrorText(const std::string& value, const TFieldDef& field) {
    int64_t lo = 0, hi = 0;
    IntegerRange(field.DataType, lo, hi);
    return value + " is not a valid value for field '" + field.Name + "'. The allowed range is " +
           std::to_string(lo) + " to " + std::to_string(hi);
}

bool CheckFieldValue(const TFieldDef& field, const std::string& text, std::string& error) {
    auto kind = ValueKindOf(field.DataType);
    if (kind != TValueKind::Integer) return CheckPacketValue(kind, text, error);
    // an integer is read once, for its form and its range
    int64_t lo, hi, v;
    if (!ParseInt64(text, v)) return CheckPacketValue(kind, text, error);
    if (IntegerRange(field.DataType, lo, hi) && (v < lo || v > hi)) {
        error = RangeErrorText(text, field);
        return false;
    }
    return true;
}

bool PacketTextToDateTime(TValueKind kind, const std::string& text, TDateTime& value) {
    TDateTimeParts parts;
    if (!PacketTextToParts(kind, text, parts)) return false;
    TDateTime d = 0, t = 0;
    if (kind != TValueKind::Time) TryEncodeDate(parts.Year, parts.Month, parts.Day, d);
    if (kind != TValueKind::Date) TryEncodeTime(parts.Hour, parts.Minute, parts.Second, parts.Ms, t);
    value = kind == TValueKind::Time ? t : d < 0 ? d - t : d + t;
    return true;
}

bool PacketTextToParts(TValueKind kind, const std::string& text, TDateTimeParts& parts) {
    return ReadPacketParts(kind, text, parts);
}

bool PacketMomentTo(TValueKind kind, const std::string& text, const std::string& format,
                    const TFormatSettings& fs, std::string& out) {
    const bool withTime = text.size() == 20;
    if (kind == TValueKind::Time || (text.size() != 8 && !(withTime && kind == TValueKind::DateTime)))
        return false;
    const char* c = text.data();
    if (!DigitBytes(c, 0)) return false;
    TMomentDigits m{c, c + 4, c + 6, kMidnightDigits};
    if (withTime) {
        // "Thh:nn:sszzz" after the date
        if ((c[8] != 'T' && c[8] != 't' && c[8] != ' ') || c[11] != ':' || c[14] != ':' ||
            !DigitBytes(c + 9, 0xff0000ffull << 16) || !DigitBytes(c + 12, 0xffull << 16))
            return false;
        m.time = c + 9;
        m.msZero = c[17] == '0' && c[18] == '0' && c[19] == '0';
    }
    return FixedMomentTo(out, format, fs, m);
}

std::string DateTimeToPacketText(TFieldType type, TDateTime value) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(value, y, m, d, h, n, s, ms);
    char buf[40];
    auto kind = ValueKindOf(type);
    if (kind == TValueKind::Date) {
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    } else if (kind == TValueKind::Time) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%03d", h, n, s, ms);
    } else {
        std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d:%02d:%02d%03d", y, m, d, h, n, s, ms);
    }
    return buf;
}

bool PlainFloatText(const std::string& text, char decimalSeparator, std::string& out) {
    const size_t n = text.size();
    size_t i = n && text[0] == '-' ? 1 : 0;
    const size_t intFrom = i;
    while (i < n && static_cast<unsigned char>(text[i] - '0') <= 9) ++i;
    const size_t intDigits = i - intFrom;
    if (intDigits == 0 || intDigits > 15 || (text[intFrom] == '0' && intDigits > 1)) return false;
    size_t significant = text[intFrom] == '0' ? 0 : intDigits, dot = std::string::npos;
    if (i < n) {
        if (text[i] != '.' || i + 1 == n || text[n - 1] == '0') return false;
        dot = i++;
        size_t leadingZeros = 0;
        if (significant == 0)
            while (i < n && text[i] == '0') ++i, ++leadingZeros;
        const size_t from = i;
        while (i < n && static_cast<unsigned char>(text[i] - '0') <= 9) ++i;
        if (i != n || leadingZeros > 2) return false;
        significant += n - from;
    }
    if (significant == 0 || significant > 15) return false;  // zero, or more digits than FloatToStr keeps
    out = text;
    if (dot != std::string::npos) out[dot] = decimalSeparator;
    return true;
}

std::string FloatToPacketText(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string ex = s.substr(e + 1);
    bool neg = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.erase(0, 1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    return mant + "E" + (neg ? "-" : "") + ex;
}

std::string DecimalToPacketText(const std::string& text) {
    // the text without the zeros that end its decimals, and without a point left last
    size_t size = text.size();
    size_t dot = std::string::npos;
    bool exponent = false;
    for (size_t i = 0; i < size; ++i) {  // the first point; any exponent
        const char c = text[i];
        if (c == '.' && dot == std::string::npos) dot = i;
        exponent |= c == 'e' || c == 'E';
    }
    if (dot != std::string::npos && !exponent) {
        while (size > dot + 1 && text[size - 1] == '0') --size;
        if (text[size - 1] == '.') --size;
    }
    if (size == 2 && text[0] == '-' && text[1] == '0') return "0";
    return std::string(text.data(), size);
}

std::string EncodePacketBase64(const std::string& bytes) {
    return EncodeBase64(bytes);
}

bool LooksLikeBinaryPacket(const std::string& bytes) {
    size_t i = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0))
        return false;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    return i < bytes.size() && bytes[i] != '<';
}

TDataPacket ParseDataPacket(const std::string& text, const std::string& source) {
    if (LooksLikeBinaryPacket(text))
        throw EDatabaseError("Cannot read '" + source +
                             "': it is a binary client-dataset file; only XML data packets are read");
    // A packet that is not UTF-8 is read in its declared encoding, else in the ANSI code page, so that
    // every name and value read is UTF-8 (and writes back as it was read).
    std::string converted;
    const std::string* input = &text;
    bool utf16 =
        text.size() >= 2 && (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0);
    if (!utf16 && !IsValidUtf8(text)) {
        try {
            converted = XmlBytesToUtf8(text);
        } catch (const EXMLDocError& e) {
            Fail(source, text, 0, e.what());
        }
        input = &converted;
    }
    pugi::xml_document doc;
    auto res = doc.load_buffer(input->data(), input->size(), pugi::parse_minimal | pugi::parse_escapes,
                               input == &converted ? pugi::encoding_utf8 : pugi::encoding_auto);
    if (!res) Fail(source, *input, res.offset, std::string("malformed XML: ") + res.description());

    auto root = doc.document_element();
    if (!root || std::strcmp(root.name(), "DATAPACKET") != 0)
        Fail(source, *input, root ? root.offset_debug() : 0, "the root element is not DATAPACKET");
    auto meta = root.child("METADATA");
    if (!meta) Fail(source, *input, root.offset_debug(), "METADATA is missing");
    auto fields = meta.child("FIELDS");
    if (!fields) Fail(source, *input, meta.offset_debug(), "METADATA/FIELDS is missing");

    TDataPacket p;
    std::unordered_map<std::string, int> byAttr;
    for (auto f : fields.children()) {
        if (std::strcmp(f.name(), "FIELD") != 0)
            Fail(source, *input, f.offset_debug(),
                 std::string("unexpected element '") + f.name() + "' in FIELDS");
        TFieldDef def;
        std::string word, subtype, width, decimals;
        bool haveAttr = false, haveType = false;
        for (auto a : f.attributes()) {
            std::string n = a.name();
            if (n == "attrname") {
                def.AttrName = a.value();
                haveAttr = true;
            } else if (n == "fieldtype") {
                word = a.value();
                haveType = true;
            } else if (n == "SUBTYPE") {
                subtype = a.value();
            } else if (n == "WIDTH") {
                width = a.value();
            } else if (n == "DECIMALS") {
                decimals = a.value();
            } else if (n == "fieldname") {
                def.Name = a.value();
            } else if (n == "required") {
                def.Required = SameText(a.value(), "true");
                def.ExtraAttributes.emplace_back(n, a.value());
            } else {
                def.ExtraAttributes.emplace_back(n, a.value());
            }
        }
        if (!haveAttr || def.AttrName.empty())
            Fail(source, *input, f.offset_debug(), "FIELD without attrname");
        if (!haveType)
            Fail(source, *input, f.offset_debug(), "field '" + def.AttrName + "' has no fieldtype");
        if (def.Name.empty()) def.Name = def.AttrName;
        bool found = false;
        for (auto& tw : kTypeWords) {
            if (word == tw.Word && subtype == tw.SubType) {
                def.DataType = tw.Type;
                found = true;
                break;
            }
        }
        if (!found) {
            // A subtype this reader does not know keeps the type of its word when the word is plain.
            for (auto& tw : kTypeWords) {
                if (word == tw.Word && *tw.SubType == '\0' && word != "bin.hex") {
                    def.DataType = tw.Type;
                    found = true;
                    def.ExtraAttributes.insert(def.ExtraAttributes.begin(), {"SUBTYPE", subtype});
                    break;
                }
            }
        }
        if (!found)
            Fail(source, *input, f.offset_debug(),
                 "field '" + def.Name + "' has an unknown field type '" + word +
                     (subtype.empty() ? "" : "' with subtype '" + subtype) + "'");
        int64_t w = 0;
        if (!width.empty() && (!ParseInt64(width, w) || w < 0 || w > 0x7FFFFFFF))
            Fail(source, *input, f.offset_debug(),
                 "field '" + def.Name + "' has an invalid WIDTH '" + width + "'");
        int64_t dec = 0;
        if (!decimals.empty() && (!ParseInt64(decimals, dec) || dec < 0 || dec > 0x7FFFFFFF))
            Fail(source, *input, f.offset_debug(),
                 "field '" + def.Name + "' has invalid DECIMALS '" + decimals + "'");
        auto kind = ValueKindOf(def.DataType);
        if (kind == TValueKind::Decimal) {
            def.Precision = static_cast<int>(w);
            def.Size = static_cast<int>(dec);
        } else if (IsWideType(def.DataType)) {
            def.Size = static_cast<int>(w / 2);
        } else {
            def.Size = static_cast<int>(w);
        }
        if (!byAttr.emplace(def.AttrName, static_cast<int>(p.Fields.size())).second)
            Fail(source, *input, f.offset_debug(), "field '" + def.AttrName + "' appears twice");
        p.Fields.push_back(std::move(def));
    }
    for (auto a : meta.child("PARAMS").attributes()) p.Params.emplace_back(a.name(), a.value());

    auto rowdata = root.child("ROWDATA");
    const size_t nf = p.Fields.size();
    std::vector<ValueRule> rules(nf);
    for (size_t i = 0; i < nf; ++i) {
        rules[i].Kind = ValueKindOf(p.Fields[i].DataType);
        IntegerRange(p.Fields[i].DataType, rules[i].Low, rules[i].High);
    }
    size_t rowCount = 0;
    for (auto r = rowdata.first_child(); r; r = r.next_sibling()) ++rowCount;
    p.Rows.reserve(rowCount);
    // The attribute names of the fields in order, none for a field whose name is taken by the row state.
    std::vector<const std::string*> attrNames(nf);
    for (size_t i = 0; i < nf; ++i)
        attrNames[i] = p.Fields[i].AttrName == "RowState" ? nullptr : &p.Fields[i].AttrName;
    int rowNo = 0;
    std::string err;
    bool pendingOriginal = false;
    for (auto r : rowdata.children()) {
        ++rowNo;
        if (std::strcmp(r.name(), "ROW") != 0)
            Fail(source, *input, r.offset_debug(),
                 std::string("unexpected element '") + r.name() + "' in ROWDATA");
        TPacketRow row;
        row.Values.resize(nf);
        int flags = 0;
        size_t expect = 0;
        for (auto a = r.first_attribute(); a; a = a.next_attribute()) {
            const char* an = a.name();
            // Rows usually list their values in field order: the next field is tried first.
            int fi;
            if (expect < nf && attrNames[expect] && IsAttrName(an, *attrNames[expect])) {
                fi = static_cast<int>(expect);
            } else if (std::strcmp(an, "RowState") == 0) {
                int64_t v;
                if (!ParseInt64(a.value(), v) || v < 0 || v > 255)
                    Fail(source, *input, r.offset_debug(),
                         "row " + std::to_string(rowNo) + ": invalid RowState '" + a.value() + "'");
                flags = static_cast<int>(v);
                continue;
            } else {
                auto it = byAttr.find(an);
                if (it == byAttr.end())
                    Fail(source, *input, r.offset_debug(),
                         "row " + std::to_string(rowNo) + ": no field is named '" + an + "'");
                fi = it->second;
            }
            expect = static_cast<size_t>(fi) + 1;
            if (rules[fi].Kind == TValueKind::Bytes) {
                if (!TryDecodeBase64(a.value(), row.Values[fi].emplace()))
                    Fail(source, *input, r.offset_debug(),
                         "row " + std::to_string(rowNo) + ", field '" + p.Fields[fi].Name +
                             "': the value is not valid base64");
            } else {
                const std::string& v = row.Values[fi].emplace(a.value());
                if (!FitsRule(rules[fi], v) && !CheckFieldValue(p.Fields[fi], v, err))
                    Fail(source, *input, r.offset_debug(),
                         "row " + std::to_string(rowNo) + ", field '" + p.Fields[fi].Name + "': " + err);
            }
        }
        if (flags & static_cast<int>(TRowState::Deleted)) {
            row.State = TRowState::Deleted;
        } else if (flags & static_cast<int>(TRowState::Inserted)) {
            row.State = TRowState::Inserted;
        } else if (flags & static_cast<int>(TRowState::Modified)) {
            row.State = TRowState::Modified;
            if (pendingOriginal) {
                row.OriginalValues = std::move(p.Rows.back().Values);
                p.Rows.pop_back();
            }
        } else if (flags & static_cast<int>(TRowState::Original)) {
            row.State = TRowState::Original;
        }
        if (pendingOriginal && row.State != TRowState::Modified) p.Rows.back().State = TRowState::Unmodified;
        pendingOriginal = row.State == TRowState::Original;
        p.Rows.push_back(std::move(row));
    }
    // An original row without its changed row is an ordinary row.
    if (pendingOriginal) p.Rows.back().State = TRowState::Unmodified;
    return p;
}

void CheckDataPacket(const TDataPacket& packet, const std::string& source) {
    const size_t nf = packet.Fields.size();
    std::vector<TValueKind> kinds(nf);
    for (size_t i = 0; i < nf; ++i) kinds[i] = ValueKindOf(packet.Fields[i].DataType);
    std::string err;
    auto check = [&](const TValues& values, size_t rowNo) {
        for (size_t i = 0; i < nf && i < values.size(); ++i) {
            if (values[i] && kinds[i] != TValueKind::Bytes &&
                !CheckFieldValue(packet.Fields[i], *values[i], err))
                throw EDatabaseError("Error in data packet '" + source + "': row " + std::to_string(rowNo) +
                                     ", field '" + packet.Fields[i].Name + "': " + err);
        }
    };
    for (size_t r = 0; r < packet.Rows.size(); ++r) {
        check(packet.Rows[r].Values, r + 1);
        if (packet.Rows[r].OriginalValues) check(*packet.Rows[r].OriginalValues, r + 1);
    }
}

std::string WriteDataPacket(const TDataPacket& packet) {
    const size_t nf = packet.Fields.size();
    // Attribute names: the field name when it is an XML name, else a generated one.
    std::vector<std::string> attrs(nf);
    std::unordered_map<std::string, int> used;
    for (size_t i = 0; i < nf; ++i) {
        const auto& f = packet.Fields[i];
        std::string a = !f.AttrName.empty() ? f.AttrName : f.Name;
        if (!IsXmlName(a) || a == "RowState" || used.count(a)) {
            int n = static_cast<int>(i) + 1;
            do a = "FIELD" + std::to_string(n++);
            while (used.count(a));
        }
        used.emplace(a, 1);
        attrs[i] = a;
    }
    std::string out;
    out.reserve(256 + packet.Rows.size() * (16 + nf * 12));
    out += "<?xml version=\"1.0\" standalone=\"yes\"?>";
    out += "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (size_t i = 0; i < nf; ++i) {
        const auto& f = packet.Fields[i];
        const TypeWord* tw = nullptr;
        for (auto& w : kTypeWords)
            if (w.Type == f.DataType) {
                tw = &w;
                break;
            }
        if (!tw)
            throw EDatabaseError("Field '" + f.Name + "' of type " + FieldTypeName(f.DataType) +
                                 " cannot be stored in a data packet");
        out += "<FIELD";
        AppendAttr(out, "attrname", attrs[i]);
        if (attrs[i] != f.Name) AppendAttr(out, "fieldname", f.Name);
        AppendAttr(out, "fieldtype", tw->Word);
        bool extraSubtype = false;
        for (auto& e : f.ExtraAttributes) extraSubtype |= e.first == "SUBTYPE";
        if (*tw->SubType && !extraSubtype) AppendAttr(out, "SUBTYPE", tw->SubType);
        auto kind = ValueKindOf(f.DataType);
        if (kind == TValueKind::Decimal) {
            if (f.Size > 0) AppendAttr(out, "DECIMALS", std::to_string(f.Size));
            if (f.Precision > 0) AppendAttr(out, "WIDTH", std::to_string(f.Precision));
        } else if (f.Size > 0 && (kind == TValueKind::Text || f.DataType == TFieldType::ftBytes ||
                                  f.DataType == TFieldType::ftVarBytes)) {
            AppendAttr(out, "WIDTH", std::to_string(IsWideType(f.DataType) ? f.Size * 2 : f.Size));
        }
        bool wroteRequired = false;
        for (auto& e : f.ExtraAttributes) {
            if (e.first == "required") {
                wroteRequired = true;
                AppendAttr(out, e.first, f.Required ? e.second : "false");
            } else {
                AppendAttr(out, e.first, e.second);
            }
        }
        if (f.Required && !wroteRequired) AppendAttr(out, "required", "true");
        out += "/>";
    }
    out += "</FIELDS><PARAMS";
    for (auto& p : packet.Params) {
        if (!IsXmlName(p.first))
            throw EDatabaseError("'" + p.first + "' cannot be the name of a data packet parameter");
        AppendAttr(out, p.first, p.second);
    }
    out += "/></METADATA><ROWDATA>";
    std::vector<TValueKind> kinds(nf);
    for (size_t i = 0; i < nf; ++i) kinds[i] = ValueKindOf(packet.Fields[i].DataType);
    auto writeRow = [&](const TValues& values, int state) {
        out += "<ROW";
        if (state) {
            out += " RowState=\"";
            out += std::to_string(state);
            out += '"';
        }
        for (size_t i = 0; i < nf && i < values.size(); ++i) {
            if (!values[i]) continue;
            if (kinds[i] == TValueKind::Bytes)
                AppendAttr(out, attrs[i], EncodePacketBase64(*values[i]));
            else
                AppendAttr(out, attrs[i], *values[i]);
        }
        out += "/>";
    };
    for (auto& r : packet.Rows) {
        if (r.State == TRowState::Modified && r.OriginalValues)
            writeRow(*r.OriginalValues, static_cast<int>(TRowState::Original));
        writeRow(r.Values, r.State == TRowState::Original ? 0 : static_cast<int>(r.State));
    }
    out += "</ROWDATA></DATAPACKET>";
    return out;
}

std::vector<std::string> ScanParamNames(const std::string& sql) {
    std::vector<std::string> names;
    const size_t n = sql.size();
    auto isNameChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
    size_t i = 0;
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // A quoted literal or name; a doubled quote stays inside.
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t nl = sql.find('\n', i);
            i = nl == std::string::npos ? n : nl;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t close = sql.find("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
        } else if (c == ':') {
            if (i + 1 < n && sql[i + 1] == ':') {
                i += 2;
                continue;
            }
            size_t j = i + 1;
            while (j < n && isNameChar(static_cast<unsigned char>(sql[j]))) ++j;
            if (j > i + 1) names.push_back(sql.substr(i + 1, j - i - 1));
            i = j > i + 1 ? j : i + 1;
        } else {
            ++i;
        }
    }
    return names;
}

}  // namespace platform
