/*
 * Reads and writes client data packets, XML texts with a METADATA part for the columns and a
 * ROWDATA part for the rows, and checks or converts the value texts they hold. Reading first tries
 * a scanner that takes the rows straight from the bytes; when that gives up on a form or a fault,
 * the whole text is read again through pugixml, which also words the error with its place. Both
 * ways use the same metadata reader and feed the same row reader, in the order start of row,
 * attributes, end of row, end of rows. A packet keeps its values as packet text, except that
 * binary values are held decoded, and a missing attribute is a null. Writing puts those texts out
 * again without checking them, so the separate packet check is there for callers that change
 * values.
 */
#include "platform/DataPacket.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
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

// The table is searched in both directions: the metadata reader matches Word and SubType together,
// byte for byte, and the writer takes the first entry whose Type matches. Order therefore matters
// where a type appears twice. ftBlob is written as "bin.hex" with subtype "Binary" because that
// entry stands first, while a bare "bin.hex" is still read as ftBlob.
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

// FieldTypeName uses the numeric value of the field type as the index here, so the names must stay
// in the order of the enumerators, without gaps.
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

// For these two types WIDTH counts two bytes per character while Size counts characters. WIDTH 40
// is read as Size 20, and the writer doubles it to 40 again, so the reader and the writer must ask
// the same question.
bool IsWideType(TFieldType type) {
    return type == TFieldType::ftWideString || type == TFieldType::ftFixedWideChar;
}

// Bytes from 0x80 up pass, so a name with UTF-8 letters is accepted without being decoded. A colon
// is refused, which keeps namespace prefixes out of generated attributes.
bool IsXmlNameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool IsXmlNameChar(unsigned char c) {
    return IsXmlNameStart(c) || std::isdigit(c) || c == '.' || c == '-';
}

// An empty name is refused before its first byte is looked at. The loop tests the first byte
// again, which does no harm, since a byte that may start a name may also continue one.
bool IsXmlName(const std::string& s) {
    if (s.empty() || !IsXmlNameStart(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s)
        if (!IsXmlNameChar(c)) return false;
    return true;
}

// Control characters go out as decimal references, a tab as "&#9;", because XML parsers may turn a
// raw tab or line break inside an attribute into a blank. The apostrophe needs no escape, since
// AppendAttr puts values in double quotes, and bytes above 0x7F pass through as the UTF-8 they
// belong to.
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

// The name is written as it stands and the value alone is escaped, so a caller with a name from
// outside has to test it with IsXmlName first.
void AppendAttr(std::string& out, const std::string& name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value);
    out += '"';
}

// The whole text must be a number: blanks, trailing characters and values beyond 64 bits give
// false. After false `v` is not to be used, because it can hold the leading digits: "12x" leaves
// 12 there.
bool ParseInt64(const std::string& s, int64_t& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    // std::from_chars takes no plus sign, so it is stepped over here. As a result "+-5" is read as
    // -5, a form that IsPlainNumberText lets through as well.
    if (b != e && *b == '+') ++b;
    // up to 18 digits cannot overflow: read them here, longer texts through from_chars
    const char* d = b != e && *b == '-' ? b + 1 : b;
    // Eighteen nines are below the 64-bit limit of about 9.2e18, so the loop needs no overflow
    // test. A short text with a byte that is no digit drops out of the loop and goes on to
    // std::from_chars, which stops at that byte and so fails the test that the end was reached.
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
    // The subtraction is unsigned, so a byte below '0' wraps round to a huge number, and a single
    // comparison with 9 rejects bytes on both sides of the digits.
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
    // This length test comes first because the four digit pairs below are read without further
    // checks. Longer texts are accepted here, so a caller that wants a date alone must compare the
    // size itself.
    if (s.size() < pos + 8) return false;
    const char* t = s.data() + pos;
    const unsigned century = TwoDigits(t), year = TwoDigits(t + 2), month = TwoDigits(t + 4),
                   day = TwoDigits(t + 6);
    // The month has to be proved between 1 and 12 before it is used as an index into kDays. A pair
    // with a byte that is no digit comes back as 100 and fails here too.
    if (century > 99 || year > 99 || month < 1 || month > 12 || day < 1) return false;
    p.Year = static_cast<int>(century * 100 + year);
    p.Month = static_cast<int>(month);
    p.Day = static_cast<int>(day);
    if (p.Year < 1) return false;
    // The century rule matters for years such as 1900, which is no leap year, and 2000, which is
    // one. For "20240229" the parts are 20, 24, 2 and 29; 2024 divides by 4 and not by 100, so the
    // limit is 28 + 1 and the date is accepted.
    const bool leap = p.Year % 4 == 0 && (p.Year % 100 != 0 || p.Year % 400 == 0);
    return p.Day <= kDays[p.Month - 1] + (p.Month == 2 && leap ? 1 : 0);
}

// "hh:nn:ss" at pos, optionally followed by milliseconds ("zzz" or ".zzz"): the parts of a time of day
bool ReadTimeParts(const std::string& s, size_t pos, TDateTimeParts& p) {
    // The size test guards the fixed positions read below. The parts of the date in `p` are left
    // alone, which lets ReadPacketParts fill one structure from both readers.
    if (s.size() < pos + 8 || s[pos + 2] != ':' || s[pos + 5] != ':') return false;
    const char* t = s.data() + pos;
    const unsigned hour = TwoDigits(t), minute = TwoDigits(t + 3), second = TwoDigits(t + 6);
    if (hour > 23 || minute > 59 || second > 59) return false;
    p.Hour = static_cast<int>(hour);
    p.Minute = static_cast<int>(minute);
    p.Second = static_cast<int>(second);
    p.Ms = 0;
    // What follows the seconds is either nothing or three digits, with or without a point before
    // them. "10:15:30250" and "10:15:30.250" both give 250 milliseconds, while "10:15:30.5" fails
    // because a single digit remains.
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
    // A date must be eight bytes exactly, since ReadDateParts ignores what follows. The time
    // reader looks to the end of the text itself and needs no such test.
    if (kind == TValueKind::Date) return text.size() == 8 && ReadDateParts(text, 0, parts);
    if (kind == TValueKind::Time) return ReadTimeParts(text, 0, parts);
    // "yyyymmddThh:nn:sszzz"; a date alone is accepted as midnight.
    if (!ReadDateParts(text, 0, parts)) return false;
    if (text.size() == 8) return true;
    // The date has proved at least eight bytes and the line above has dealt with exactly eight, so
    // text[8] exists.
    return (text[8] == 'T' || text[8] == 't' || text[8] == ' ') && ReadTimeParts(text, 9, parts);
}

// A number in its plain form (optional sign, digits, optionally a point and more digits), short enough to
// be within the range of a double: what the general reading accepts, without it.
bool IsPlainNumberText(const std::string& s) {
    size_t i = s.empty() || (s[0] != '-' && s[0] != '+') ? 0 : 1;
    if (i < s.size() && s[i] == '-' && s[0] == '+') ++i;  // "+-1" reads as "-1"
    const size_t digits = i;
    while (i < s.size() && static_cast<unsigned char>(s[i] - '0') <= 9) ++i;
    // A number of at most 300 bytes stays below 1e300, inside the range of a double, so no
    // conversion is needed to rule out an overflow. Texts such as ".5" fail here for want of a
    // leading digit and are left to the general reading.
    if (i == digits || s.size() > 300) return false;
    if (i == s.size()) return true;
    // "5." ends at its point and is turned down here. The increment steps over the point, so the
    // loop below starts at the first decimal.
    if (s[i] != '.' || ++i == s.size()) return false;
    while (i < s.size() && static_cast<unsigned char>(s[i] - '0') <= 9) ++i;
    return i == s.size();
}

// Raises EDatabaseError and does not return, which callers rely on when they go on to use what
// they have just tested. `text` must be the same text the offset was measured in, or the place
// named is wrong. A negative offset leaves the place out.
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

// What the reader checks a column's values against: their kind, and the range of an integer column.
struct ValueRule {
    // The full 64-bit range is the start value because IntegerRange leaves both limits untouched
    // for a column that is no integer.
    TValueKind Kind;
    int64_t Low = INT64_MIN, High = INT64_MAX;
};

// True when the text is a value of the rule's column; false sends the text to the full check, which gives
// the fault (or accepts a rarer form).
bool FitsRule(const ValueRule& rule, const std::string& text) {
    // This runs for each value that is not binary, so it makes no error text and takes only the
    // common forms. "1.5E3" in a float column or "true" in a boolean one gives false here and is
    // decided by CheckFieldValue. It must not accept anything that check would refuse, since an
    // accepted value is not looked at again.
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

// The kind settles how a value is checked, whether it is base64 in the packet, and which meaning
// WIDTH has. Memo types count as Bytes because they are stored under "bin.hex" like the blobs. A
// type without a case, such as a string or a GUID, is Text and takes any value, so a new numeric
// type must be added here to be checked at all.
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

// A value beyond the table gives "ftUnknown" instead of a read past its end, so the name can be
// used in error texts for any type.
std::string FieldTypeName(TFieldType type) {
    auto i = static_cast<size_t>(type);
    if (i < sizeof(kFieldTypeNames) / sizeof(kFieldTypeNames[0])) return kFieldTypeNames[i];
    return "ftUnknown";
}

bool IsNumericFieldType(TFieldType type) {
    auto k = ValueKindOf(type);
    return k == TValueKind::Integer || k == TValueKind::Float || k == TValueKind::Decimal;
}

// Field names are compared with SameText, while the attribute names in rows are matched exactly.
// Where several fields match, the first one counts; -1 means none.
int TDataPacket::FieldIndex(const std::string& name) const {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (SameText(Fields[i].Name, name)) return static_cast<int>(i);
    return -1;
}

// An absent parameter gives nullopt, which callers can tell from a parameter that is present with
// an empty value.
std::optional<std::string> TDataPacket::Param(const std::string& name) const {
    for (auto& p : Params)
        if (p.first == name) return p.second;
    return std::nullopt;
}

// An existing parameter is changed in place and a new one goes to the end, so the parameters are
// written back in the order they were read.
void TDataPacket::SetParam(const std::string& name, const std::string& value) {
    for (auto& p : Params)
        if (p.first == name) {
            p.second = value;
            return;
        }
    Params.emplace_back(name, value);
}

// `error` is set on failure and left as it was on success. Integers are tested here for their form
// and the 64-bit range; the narrower range of a column needs the field type and is tested in
// CheckFieldValue.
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
            // The number read is dropped, because only the form is in question. The packet keeps
            // the text itself, so a long decimal is not rounded to what a double can hold.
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

// For a type that is no integer the answer is false and both limits stay as the caller set them.
// The row reader depends on this, since it ignores the result and keeps the defaults of ValueRule.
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

// Meant for an integer field whose value has been read and found out of range: 200 in an
// ftShortint field gives "The allowed range is -128 to 127". For other types the limits would stay
// at the zeros set here.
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
    // The second reading in CheckPacketValue is there to word the error, so its cost falls on bad
    // values alone.
    if (!ParseInt64(text, v)) return CheckPacketValue(kind, text, error);
    // "70000" is a sound 64-bit number but exceeds 65535, so an ftWord field refuses it here while
    // an ftInteger field takes it.
    if (IntegerRange(field.DataType, lo, hi) && (v < lo || v > hi)) {
        error = RangeErrorText(text, field);
        return false;
    }
    return true;
}

// The parts are checked before anything is encoded, and `value` is set on success only. A time
// alone gives just the fraction of a day, a date alone a whole number of days.
bool PacketTextToDateTime(TValueKind kind, const std::string& text, TDateTime& value) {
    TDateTimeParts parts;
    if (!PacketTextToParts(kind, text, parts)) return false;
    TDateTime d = 0, t = 0;
    if (kind != TValueKind::Time) TryEncodeDate(parts.Year, parts.Month, parts.Day, d);
    if (kind != TValueKind::Date) TryEncodeTime(parts.Hour, parts.Minute, parts.Second, parts.Ms, t);
    // A TDateTime before 30 December 1899 has a negative day number, yet its fraction still counts
    // forward from midnight. 29 December 1899 at 06:00 is day -1 with 0.25, so the time is
    // subtracted and gives -1.25; adding it would give -0.75, another moment.
    value = kind == TValueKind::Time ? t : d < 0 ? d - t : d + t;
    return true;
}

// `parts` is overwritten even when the text is refused, so it must not be used after false. A time
// alone comes with the date 30 December 1899.
bool PacketTextToParts(TValueKind kind, const std::string& text, TDateTimeParts& parts) {
    return ReadPacketParts(kind, text, parts);
}

// A short cut from packet text to formatted text that skips the conversion to a number. It takes
// only the fixed layouts, so false does not mean that the value is bad, just that it has to be
// formatted another way.
bool PacketMomentTo(TValueKind kind, const std::string& text, const std::string& format,
                    const TFormatSettings& fs, std::string& out) {
    // The full form is 8 date digits, a separator, 8 bytes of time and 3 digits of milliseconds,
    // 20 in all, as in "20240229T10:15:30250". With a point before the milliseconds it is 21 bytes
    // long and is turned down.
    const bool withTime = text.size() == 20;
    if (kind == TValueKind::Time || (text.size() != 8 && !(withTime && kind == TValueKind::DateTime)))
        return false;
    const char* c = text.data();
    if (!DigitBytes(c, 0)) return false;
    // The structure points into `text` and copies nothing, so it may be used only while that
    // string lives unchanged. Without a time in the text it starts out with the digits of
    // midnight.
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

// A kind other than Date and Time gets the full form. Milliseconds are always written, as three
// digits without a point: 29 February 2024 at 10:15:30.250 becomes "20240229T10:15:30250", a
// layout that ReadPacketParts and PacketMomentTo both take.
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

// Turns a number's packet text into display text by changing the point alone, for the texts where
// a trip through a double would give the same digits. Everything doubtful is refused, and `out` is
// then left untouched. "0.0025" with a comma as separator gives "0,0025".
bool PlainFloatText(const std::string& text, char decimalSeparator, std::string& out) {
    const size_t n = text.size();
    size_t i = n && text[0] == '-' ? 1 : 0;
    const size_t intFrom = i;
    while (i < n && static_cast<unsigned char>(text[i] - '0') <= 9) ++i;
    const size_t intDigits = i - intFrom;
    // The test for no digits must come first, because text[intFrom] need not exist without it. A
    // leading zero as in "007" is refused, since a formatted number would not keep it.
    if (intDigits == 0 || intDigits > 15 || (text[intFrom] == '0' && intDigits > 1)) return false;
    size_t significant = text[intFrom] == '0' ? 0 : intDigits, dot = std::string::npos;
    if (i < n) {
        // A point with nothing after it and decimals that end in zero are refused: "12.50" would
        // be shown as "12.5", so copying its digits would be wrong.
        if (text[i] != '.' || i + 1 == n || text[n - 1] == '0') return false;
        dot = i++;
        size_t leadingZeros = 0;
        // Zeros right after the point carry no digits of their own while the integer part is 0. In
        // "0.0025" two zeros are skipped and the count of significant digits is 2, not 4.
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

// std::to_chars gives the shortest text that reads back as the same double, so nothing is lost in
// the packet. Only the exponent is rewritten: "1e+20" becomes "1E20" and "1e-07" becomes "1E-7".
std::string FloatToPacketText(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string ex = s.substr(e + 1);
    bool neg = !ex.empty() && ex[0] == '-';
    // The sign is remembered before it is cut off, so that a minus can be put back and a plus left
    // out. The loop below then drops leading zeros but keeps at least one digit.
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.erase(0, 1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    return mant + "E" + (neg ? "-" : "") + ex;
}

// Works on the text alone, so decimals of any length keep their digits. "12.500" gives "12.5",
// "12.000" gives "12", and "100" stays as it is because it has no point.
std::string DecimalToPacketText(std::string_view text) {
    // the text without the zeros that end its decimals, and without a point left last
    size_t size = text.size();
    size_t dot = std::string::npos;
    bool exponent = false;
    for (size_t i = 0; i < size; ++i) {  // the first point; any exponent
        const char c = text[i];
        if (c == '.' && dot == std::string::npos) dot = i;
        exponent |= c == 'e' || c == 'E';
    }
    // With an exponent the last zeros may belong to it: cutting "1.5E10" to "1.5E1" would change
    // the number, so such a text is left whole.
    if (dot != std::string_view::npos && !exponent) {
        while (size > dot + 1 && text[size - 1] == '0') --size;
        if (text[size - 1] == '.') --size;
    }
    // "-0.00" has been cut to "-0" by now, and a zero goes out without its sign.
    if (size == 2 && text[0] == '-' && text[1] == '0') return "0";
    return std::string(text.data(), size);
}

std::string EncodePacketBase64(const std::string& bytes) {
    return EncodeBase64(bytes);
}

// An XML packet starts with "<" once a UTF-8 mark and blanks are skipped; any other first byte is
// taken for the binary format. Text with a UTF-16 mark is left to the XML parser. Empty or blank
// text gives false as well, so it ends in the parser's error and not in the message about binary
// files.
bool LooksLikeBinaryPacket(const std::string& bytes) {
    size_t i = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0))
        return false;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    return i < bytes.size() && bytes[i] != '<';
}

namespace {

// The fields and parameters of a packet's METADATA; `byAttr` gets each field's attribute name.
void ReadMetadata(const pugi::xml_node& root, const std::string& source, const std::string& input,
                  TDataPacket& p, std::unordered_map<std::string, int>& byAttr) {
    // The tree must have been parsed from `input`, because the offsets of its nodes are turned
    // into a line and a column of that text when something is wrong.
    auto meta = root.child("METADATA");
    if (!meta) Fail(source, input, root.offset_debug(), "METADATA is missing");
    auto fields = meta.child("FIELDS");
    if (!fields) Fail(source, input, meta.offset_debug(), "METADATA/FIELDS is missing");
    for (auto f : fields.children()) {
        if (std::strcmp(f.name(), "FIELD") != 0)
            Fail(source, input, f.offset_debug(),
                 std::string("unexpected element '") + f.name() + "' in FIELDS");
        TFieldDef def;
        // The attributes may come in any order, so all of them are collected first and judged
        // after the loop. WIDTH, for one, cannot be understood before the field type is known.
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
                // The attribute is kept among the extra ones besides setting the flag, so that the
                // writer can put it back at its place with its own spelling.
                def.Required = SameText(a.value(), "true");
                def.ExtraAttributes.emplace_back(n, a.value());
            } else {
                def.ExtraAttributes.emplace_back(n, a.value());
            }
        }
        if (!haveAttr || def.AttrName.empty())
            Fail(source, input, f.offset_debug(), "FIELD without attrname");
        if (!haveType) Fail(source, input, f.offset_debug(), "field '" + def.AttrName + "' has no fieldtype");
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
                // The word "i4" with a subtype not in the table becomes ftInteger, and the subtype
                // is kept as an extra attribute so that it is written back. "bin.hex" is left out
                // because its subtype is what tells a memo from a picture or plain bytes, so such
                // a field is refused as unknown.
                if (word == tw.Word && *tw.SubType == '\0' && word != "bin.hex") {
                    def.DataType = tw.Type;
                    found = true;
                    def.ExtraAttributes.insert(def.ExtraAttributes.begin(), {"SUBTYPE", subtype});
                    break;
                }
            }
        }
        if (!found)
            Fail(source, input, f.offset_debug(),
                 "field '" + def.Name + "' has an unknown field type '" + word +
                     (subtype.empty() ? "" : "' with subtype '" + subtype) + "'");
        // A missing WIDTH counts as 0. The upper limit is the largest 32-bit int, which makes the
        // casts to int further down lossless.
        int64_t w = 0;
        if (!width.empty() && (!ParseInt64(width, w) || w < 0 || w > 0x7FFFFFFF))
            Fail(source, input, f.offset_debug(),
                 "field '" + def.Name + "' has an invalid WIDTH '" + width + "'");
        int64_t dec = 0;
        if (!decimals.empty() && (!ParseInt64(decimals, dec) || dec < 0 || dec > 0x7FFFFFFF))
            Fail(source, input, f.offset_debug(),
                 "field '" + def.Name + "' has invalid DECIMALS '" + decimals + "'");
        auto kind = ValueKindOf(def.DataType);
        // For decimals WIDTH is the number of digits and DECIMALS becomes the Size, so WIDTH 18
        // with DECIMALS 4 gives Precision 18 and Size 4. For other kinds DECIMALS is checked but
        // not kept.
        if (kind == TValueKind::Decimal) {
            def.Precision = static_cast<int>(w);
            def.Size = static_cast<int>(dec);
        } else if (IsWideType(def.DataType)) {
            def.Size = static_cast<int>(w / 2);
        } else {
            def.Size = static_cast<int>(w);
        }
        // The index stored is the place the field is about to take, so this must stay before the
        // push_back, and also before `def` is moved from. Names are compared exactly, so two that
        // differ in letter case are two fields.
        if (!byAttr.emplace(def.AttrName, static_cast<int>(p.Fields.size())).second)
            Fail(source, input, f.offset_debug(), "field '" + def.AttrName + "' appears twice");
        p.Fields.push_back(std::move(def));
    }
    // When PARAMS is missing pugixml gives an empty node, whose attribute list is empty, so the
    // loop simply does not run.
    for (auto a : meta.child("PARAMS").attributes()) p.Params.emplace_back(a.name(), a.value());
}

// Takes the rows of a packet one attribute at a time, whichever way the text is read: the value checks,
// the row states, and the pairing of an original row with its changed row.
class RowReader {
public:
    // Both are negative so that they can share one int with the field indexes, which start at 0.
    static constexpr int kRowState = -1, kUnknown = -2;

    // The reader keeps references to the packet and the map and pointers to the names inside
    // p.Fields. The fields must be complete before it is made, and must neither grow nor move
    // while it is in use.
    RowReader(TDataPacket& p, const std::unordered_map<std::string, int>& byAttr)
        : p_(p), byAttr_(byAttr), nf_(p.Fields.size()), rules_(nf_), attrNames_(nf_) {
        for (size_t i = 0; i < nf_; ++i) {
            rules_[i].Kind = ValueKindOf(p.Fields[i].DataType);
            IntegerRange(p.Fields[i].DataType, rules_[i].Low, rules_[i].High);
            // none for a field whose name is taken by the row state
            attrNames_[i] = p.Fields[i].AttrName == "RowState" ? nullptr : &p.Fields[i].AttrName;
        }
    }

    // The values start out empty, so a field whose attribute is missing from the row stays null.
    // The row must be made anew because EndRow moves the old one away. Rows are numbered from 1 by
    // ROW element, so an original and its changed row count as two in error texts.
    void StartRow() {
        ++rowNo_;
        row_ = TPacketRow();
        row_.Values.resize(nf_);
        flags_ = 0;
        expect_ = 0;
    }
    // The field an attribute names, kRowState or kUnknown. Rows usually list their values in field
    // order: the field after the last one taken is tried first.
    int FieldOf(std::string_view name) {
        // With fields A, B and C and a row that skips B, A matches at once, C is compared with B
        // and falls through to the map, and the next field expected is then past the end. The
        // comparison saves building a string for the lookup on each value.
        if (expect_ < nf_ && attrNames_[expect_] && *attrNames_[expect_] == name) return Took(expect_);
        if (name == "RowState") return kRowState;
        auto it = byAttr_.find(std::string(name));
        return it == byAttr_.end() ? kUnknown : Took(static_cast<size_t>(it->second));
    }
    // The flags are only stored here and judged in EndRow, because RowState may stand anywhere
    // among the attributes of a row.
    bool TakeState(std::string_view text) {
        int64_t v;
        if (!ParseInt64(std::string(text), v) || v < 0 || v > 255) {
            fault_ = "row " + std::to_string(rowNo_) + ": invalid RowState '" + std::string(text) + "'";
            return false;
        }
        flags_ = static_cast<int>(v);
        return true;
    }
    // The emplace makes the value present, so an empty attribute is an empty string and not a
    // null. Text and bytes accept that, while an empty text in a numeric, boolean or date column
    // is a fault. After false, Fault() holds the full message.
    bool TakeValue(int field, std::string_view text) {
        const auto fi = static_cast<size_t>(field);
        if (rules_[fi].Kind == TValueKind::Bytes) {
            if (TryDecodeBase64(text, row_.Values[fi].emplace())) return true;
            fault_ = "row " + std::to_string(rowNo_) + ", field '" + p_.Fields[fi].Name +
                     "': the value is not valid base64";
            return false;
        }
        const std::string& v = row_.Values[fi].emplace(text);
        if (FitsRule(rules_[fi], v) || CheckFieldValue(p_.Fields[fi], v, err_)) return true;
        fault_ = "row " + std::to_string(rowNo_) + ", field '" + p_.Fields[fi].Name + "': " + err_;
        return false;
    }
    std::string UnknownName(std::string_view name) const {
        return "row " + std::to_string(rowNo_) + ": no field is named '" + std::string(name) + "'";
    }
    const std::string& Fault() const { return fault_; }

    // A row may carry several flags, and the first match in the order deleted, inserted, modified,
    // original wins. Without any of them the row keeps the state of a new TPacketRow.
    void EndRow() {
        std::vector<TPacketRow>& rows = p_.Rows;
        if (flags_ & static_cast<int>(TRowState::Deleted)) {
            row_.State = TRowState::Deleted;
        } else if (flags_ & static_cast<int>(TRowState::Inserted)) {
            row_.State = TRowState::Inserted;
        } else if (flags_ & static_cast<int>(TRowState::Modified)) {
            row_.State = TRowState::Modified;
            // The row before this one is the original version, so its values move into the changed
            // row and it leaves the list. Two ROW elements thus become one row of the packet. A
            // modified row without an original before it is kept as it is.
            if (pendingOriginal_) {
                row_.OriginalValues = std::move(rows.back().Values);
                rows.pop_back();
            }
        } else if (flags_ & static_cast<int>(TRowState::Original)) {
            row_.State = TRowState::Original;
        }
        // An original followed by anything but its changed row becomes an ordinary row. This has
        // to happen before the push_back, while rows.back() is still that original.
        if (pendingOriginal_ && row_.State != TRowState::Modified) rows.back().State = TRowState::Unmodified;
        pendingOriginal_ = row_.State == TRowState::Original;
        rows.push_back(std::move(row_));
    }
    // An original row without its changed row is an ordinary row.
    void End() {
        // Needed when the last row of the packet is an original, as no later EndRow will settle
        // it. The list cannot be empty then, because the flag is set only along with adding a row.
        if (pendingOriginal_) p_.Rows.back().State = TRowState::Unmodified;
    }

private:
    TDataPacket& p_;
    const std::unordered_map<std::string, int>& byAttr_;
    // Declared before rules_ and attrNames_, whose sizes are taken from it: members are
    // initialized in the order of their declaration.
    const size_t nf_;
    std::vector<ValueRule> rules_;
    // The attribute names of the fields in order.
    std::vector<const std::string*> attrNames_;
    TPacketRow row_;
    int rowNo_ = 0, flags_ = 0;
    size_t expect_ = 0;
    bool pendingOriginal_ = false;
    std::string err_, fault_;

    int Took(size_t field) {
        expect_ = field + 1;
        return static_cast<int>(field);
    }
};

// The rows of ROWDATA through the DOM; a fault fails naming the row element's place.
void ReadDomRows(const pugi::xml_node& rowdata, const std::string& source, const std::string& input,
                 RowReader& reader, TDataPacket& p) {
    // The rows are counted first so that the vector takes its memory once and need not move rows
    // while it grows. An empty node, as for a packet without ROWDATA, has no children and leaves
    // the packet without rows.
    size_t rowCount = 0;
    for (auto r = rowdata.first_child(); r; r = r.next_sibling()) ++rowCount;
    p.Rows.reserve(rowCount);
    for (auto r : rowdata.children()) {
        reader.StartRow();
        if (std::strcmp(r.name(), "ROW") != 0)
            Fail(source, input, r.offset_debug(),
                 std::string("unexpected element '") + r.name() + "' in ROWDATA");
        for (auto a = r.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            const int fi = reader.FieldOf(name);
            if (fi == RowReader::kUnknown) Fail(source, input, r.offset_debug(), reader.UnknownName(name));
            if (fi == RowReader::kRowState ? !reader.TakeState(a.value()) : !reader.TakeValue(fi, a.value()))
                Fail(source, input, r.offset_debug(), reader.Fault());
        }
        reader.EndRow();
    }
    reader.End();
}

// The bytes that end a run of an attribute value's plain bytes: both quotes, "<", "&" and the control
// characters.
struct ValueStops {
    // Both quotes stop the run because the table does not know which one opened the value;
    // ScanRows steps over the other one. Bytes from 0x80 up are plain, so UTF-8 text passes
    // without a stop.
    bool stop[256] = {};
    constexpr ValueStops() {
        for (int c = 0; c < 0x20; ++c) stop[c] = true;
        stop[static_cast<unsigned char>('"')] = stop[static_cast<unsigned char>('\'')] = true;
        stop[static_cast<unsigned char>('<')] = stop[static_cast<unsigned char>('&')] = true;
    }
};
constexpr ValueStops kValueStops;

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// ASCII letters only, narrower than IsXmlNameStart: a row with an attribute name outside ASCII
// makes the scanner give up and is read through the DOM.
inline bool IsPlainNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsPlainNameChar(char c) {
    return IsPlainNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// An attribute value's escapes decoded: the five named entities and character references to ASCII
// characters; false for anything else.
bool DecodePlainEscapes(std::string_view v, std::string& out) {
    // The caller passes the same buffer for one value after another, which saves allocations but
    // means it still holds the previous value.
    out.clear();
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    for (size_t i = 0; i < v.size();) {
        if (v[i] != '&') {
            out += v[i++];
            continue;
        }
        const std::string_view rest = v.substr(i + 1);
        bool named = false;
        for (const auto& [word, c] : kNamed)
            if (rest.substr(0, word.size()) == word) {
                out += c;
                i += 1 + word.size();
                named = true;
                break;
            }
        if (named) continue;
        if (rest.empty() || rest[0] != '#') return false;
        const bool hex = rest.size() > 1 && rest[1] == 'x';
        size_t k = hex ? 2 : 1;
        unsigned code = 0;
        const size_t from = k;
        // Three digits are enough for any ASCII code and cannot overflow. For "&#x41;" the digits
        // start at 2, the code becomes 4 * 16 + 1 = 65, and the index stops at 4, on the
        // semicolon. A longer form such as "&#0065;" is left to the DOM.
        for (; k < rest.size() && k < from + 3; ++k) {
            const char c = rest[k];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            else
                break;
            code = code * (hex ? 16 : 10) + d;
        }
        // Codes above 0x7F would have to be encoded as UTF-8 and are left to the DOM, like a
        // reference to 0 or one without its semicolon.
        if (k == from || k >= rest.size() || rest[k] != ';' || code == 0 || code > 0x7F) return false;
        out += static_cast<char>(code);
        // Skips the "&", the k bytes before the semicolon and the semicolon itself. For "&#x41;"
        // that is 1 + 4 + 1 = 6, the length of the reference.
        i += 1 + k + 1;
    }
    return true;
}

// The rows of ROWDATA read straight from the text from `p` (the byte after "<ROWDATA>") up to `end` (its
// "</ROWDATA>"), when they are in the form packets are written in: "<ROW" elements closed by "/>", blanks
// between them and between attributes, plain attribute names followed by ="..." or '...', values without
// "<" or control characters whose escapes are the named ones or ASCII character references. False for
// anything else: the text then goes through the DOM, which reads any form and names any fault.
bool ScanRows(const char* p, const char* end, RowReader& reader) {
    std::string unescaped;
    for (;;) {
        while (p < end && IsBlank(*p)) ++p;
        // The text may end only here, between two rows. An end met anywhere inside a row gives
        // false.
        if (p == end) {
            reader.End();
            return true;
        }
        // Five bytes are asked for so that something follows the name. A longer name such as
        // "<ROWS" passes this test and fails below, where an attribute must come after a blank;
        // "<ROW/>" is a row with only nulls.
        if (end - p < 5 || std::memcmp(p, "<ROW", 4) != 0) return false;
        p += 4;
        reader.StartRow();
        for (;;) {
            // Remembered to tell whether any blank was skipped, as two attributes must not touch
            // each other.
            const char* blank = p;
            while (p < end && IsBlank(*p)) ++p;
            if (p == end) return false;
            if (*p == '/') {
                if (end - p < 2 || p[1] != '>') return false;
                p += 2;
                break;
            }
            if (p == blank || !IsPlainNameStart(*p)) return false;  // an attribute follows a blank
            const char* name = p++;
            while (p < end && IsPlainNameChar(*p)) ++p;
            const std::string_view attr(name, static_cast<size_t>(p - name));
            if (end - p < 2 || p[0] != '=' || (p[1] != '"' && p[1] != '\'')) return false;
            const char quote = p[1];
            p += 2;
            const char* from = p;
            bool escaped = false;
            for (;;) {
                while (p < end && !kValueStops.stop[static_cast<unsigned char>(*p)]) ++p;
                if (p == end) return false;
                if (*p == quote) break;
                // An escape is only noted here and decoded once the end of the value is known, so
                // a value without one is used straight from the text. The quote that did not open
                // the value is ordinary content; "<" or a control character ends the scan.
                if (*p == '&')
                    escaped = true;
                else if (*p != '"' && *p != '\'')
                    return false;
                ++p;
            }
            std::string_view value(from, static_cast<size_t>(p - from));
            ++p;  // the closing quote
            if (escaped) {
                if (!DecodePlainEscapes(value, unescaped)) return false;
                value = unescaped;
            }
            const int fi = reader.FieldOf(attr);
            // Rows already taken stay in the packet when false is returned, so the caller has to
            // throw the whole packet away.
            if (fi == RowReader::kUnknown) return false;
            if (fi == RowReader::kRowState ? !reader.TakeState(value) : !reader.TakeValue(fi, value))
                return false;
        }
        reader.EndRow();
    }
}

pugi::xml_node PacketRoot(const pugi::xml_document& doc, const std::string& source,
                          const std::string& input) {
    auto root = doc.document_element();
    if (!root || std::strcmp(root.name(), "DATAPACKET") != 0)
        Fail(source, input, root ? root.offset_debug() : 0, "the root element is not DATAPACKET");
    return root;
}

// Escapes are decoded, but line ends and blanks in values are not converted, and comments and
// declarations make no nodes, so the loops over children do not meet them. Both ways of reading
// share these options and must go on doing so, or the same text could give different results.
constexpr unsigned kParseOptions = pugi::parse_minimal | pugi::parse_escapes;

// A UTF-8 packet with its rows in the written form: the XML parser reads the packet without the rows'
// text, the rows are read straight from the text. None where the packet is in any other form or has a
// fault (the DOM reading then reads it, or names the fault).
std::optional<TDataPacket> ScanPacket(const std::string& text, const std::string& source) {
    static constexpr std::string_view kOpen = "<ROWDATA>", kClose = "</ROWDATA>";
    // Looks for the tag in exactly this spelling. "<ROWDATA/>" or a tag with blanks or attributes
    // is not found, and the packet goes through the DOM.
    const size_t open = text.find(kOpen);
    if (open == std::string::npos) return std::nullopt;
    const size_t from = open + kOpen.size();
    // The rows are taken up to the last close tag: rows of the written form hold no "<", so the scanner
    // meets any close tag before it and leaves the packet to the DOM.
    const size_t close = text.rfind(kClose);
    if (close == std::string::npos || close < from) return std::nullopt;
    // The outline is the text with everything between the two ROWDATA tags cut out, so the parser
    // builds no nodes for the rows. Offsets up to the cut are the same as in the whole text, which
    // the test of the element's place below relies on.
    std::string outline;
    outline.reserve(from + text.size() - close);
    outline.append(text, 0, from).append(text, close, std::string::npos);
    pugi::xml_document doc;
    const auto res = doc.load_buffer(outline.data(), outline.size(), kParseOptions, pugi::encoding_auto);
    // The rows are taken as raw bytes, so they must already be UTF-8; a text that the parser would
    // convert cannot be scanned.
    if (!res || res.encoding != pugi::encoding_utf8) return std::nullopt;
    try {
        const auto root = PacketRoot(doc, source, outline);
        // the element cut open is the one the DOM reading takes the rows of
        const auto rowdata = root.child("ROWDATA");
        // The first "<ROWDATA>" in the text might stand in a comment or inside another element.
        // The scan goes on only if the element found by the parser is empty and its name starts
        // one byte after the "<" where the cut was made.
        if (!rowdata || rowdata.first_child() || rowdata.offset_debug() != static_cast<ptrdiff_t>(open + 1))
            return std::nullopt;
        TDataPacket p;
        std::unordered_map<std::string, int> byAttr;
        ReadMetadata(root, source, outline, p, byAttr);
        RowReader reader(p, byAttr);
        if (!ScanRows(text.data() + from, text.data() + close, reader)) return std::nullopt;
        return p;
    } catch (const EDatabaseError&) {
        return std::nullopt;  // the DOM reading names the fault at its place in the whole text
    }
}

// The text as UTF-8 for the XML parser: a packet that is not UTF-8 is read in its declared encoding, else
// in the ANSI code page, so that every name and value read is UTF-8 (and writes back as it was read).
// Answers the text to parse (`text` itself or `converted`).
const std::string& PacketInput(const std::string& text, const std::string& source, std::string& converted) {
    // Tested before any parsing, so that a binary file gets a message of its own and not one about
    // malformed XML.
    if (LooksLikeBinaryPacket(text))
        throw EDatabaseError("Cannot read '" + source +
                             "': it is a binary client-dataset file; only XML data packets are read");
    const bool utf16 =
        text.size() >= 2 && (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0);
    // UTF-16 is passed on unchanged because the parser recognises it by its mark. Returning `text`
    // itself is also a signal: the callers compare addresses to learn whether a conversion took
    // place.
    if (utf16 || IsValidUtf8(text)) return text;
    try {
        converted = XmlBytesToUtf8(text);
    } catch (const EXMLDocError& e) {
        Fail(source, text, 0, e.what());
    }
    return converted;
}

// After a conversion the XML declaration may still name the old encoding, so UTF-8 is forced on
// the parser; otherwise it finds the encoding itself. `source` serves the error messages only.
TDataPacket ParseThroughDom(const std::string& input, bool converted, const std::string& source) {
    pugi::xml_document doc;
    auto res = doc.load_buffer(input.data(), input.size(), kParseOptions,
                               converted ? pugi::encoding_utf8 : pugi::encoding_auto);
    if (!res) Fail(source, input, res.offset, std::string("malformed XML: ") + res.description());
    const auto root = PacketRoot(doc, source, input);
    TDataPacket p;
    std::unordered_map<std::string, int> byAttr;
    ReadMetadata(root, source, input, p, byAttr);
    RowReader reader(p, byAttr);
    ReadDomRows(root.child("ROWDATA"), source, input, reader, p);
    return p;
}

}  // namespace

// The scanner is tried only on text that needed no conversion. Its failure is silent and costs a
// second reading, so a faulty packet always gets its error from the DOM reading, with the place in
// the whole text.
TDataPacket ParseDataPacket(const std::string& text, const std::string& source) {
    std::string converted;
    const std::string& input = PacketInput(text, source, converted);
    if (&input == &text)
        if (std::optional<TDataPacket> scanned = ScanPacket(text, source)) return std::move(*scanned);
    return ParseThroughDom(input, &input == &converted, source);
}

TDataPacket ParseDataPacketThroughDom(const std::string& text, const std::string& source) {
    std::string converted;
    const std::string& input = PacketInput(text, source, converted);
    return ParseThroughDom(input, &input == &converted, source);
}

// Stops at the first bad value with an EDatabaseError. Rows are numbered by their place in the
// packet, so a changed row and its original share one number, unlike in the messages of the
// reader.
void CheckDataPacket(const TDataPacket& packet, const std::string& source) {
    const size_t nf = packet.Fields.size();
    std::vector<TValueKind> kinds(nf);
    for (size_t i = 0; i < nf; ++i) kinds[i] = ValueKindOf(packet.Fields[i].DataType);
    std::string err;
    auto check = [&](const TValues& values, size_t rowNo) {
        // A row may hold fewer values than there are fields, and values beyond the fields are
        // ignored. Nulls are skipped, and so are bytes, which are held decoded and have no text
        // form to check.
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

// The field count comes from the packet and not from the rows: short rows are accepted, and the
// values missing from them are written like nulls, by leaving the attribute out.
std::string WriteDataPacket(const TDataPacket& packet) {
    const size_t nf = packet.Fields.size();
    // Attribute names: the field name when it is an XML name, else a generated one.
    std::vector<std::string> attrs(nf);
    std::unordered_map<std::string, int> used;
    for (size_t i = 0; i < nf; ++i) {
        const auto& f = packet.Fields[i];
        std::string a = !f.AttrName.empty() ? f.AttrName : f.Name;
        // "RowState" is refused since it would clash with the state attribute of a row. A third
        // field named "Order No" gets "FIELD3", or the next free number if that is taken. The true
        // name then goes out as "fieldname", from which the reader restores it.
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
        // Types without a word in the table, such as ftCursor or ftVariant, cannot be stored, and
        // the whole write fails instead of leaving the field out.
        if (!tw)
            throw EDatabaseError("Field '" + f.Name + "' of type " + FieldTypeName(f.DataType) +
                                 " cannot be stored in a data packet");
        out += "<FIELD";
        AppendAttr(out, "attrname", attrs[i]);
        if (attrs[i] != f.Name) AppendAttr(out, "fieldname", f.Name);
        AppendAttr(out, "fieldtype", tw->Word);
        bool extraSubtype = false;
        // A subtype kept by the reader because it was unknown is written with the other extra
        // attributes below, so the one from the table must be left out, or the element would have
        // SUBTYPE twice.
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
                // The extra attribute keeps the spelling it was read with, but a field whose flag
                // has since been cleared is written as "false".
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
        // A parameter's name is itself the attribute name. Unlike a field it has no second
        // attribute that could carry the true name, so an unusable one raises an error and is not
        // replaced.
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
            // Leaving the attribute out is how a null is stored. An empty string is written as an
            // empty attribute, so the two stay apart when the packet is read again.
            if (!values[i]) continue;
            if (kinds[i] == TValueKind::Bytes)
                AppendAttr(out, attrs[i], EncodePacketBase64(*values[i]));
            else
                AppendAttr(out, attrs[i], *values[i]);
        }
        out += "/>";
    };
    for (auto& r : packet.Rows) {
        // The original must come directly before its changed row, since the reader pairs a
        // modified row only with the row just before it. Both elements become one row again on
        // reading.
        if (r.State == TRowState::Modified && r.OriginalValues)
            writeRow(*r.OriginalValues, static_cast<int>(TRowState::Original));
        writeRow(r.Values, r.State == TRowState::Original ? 0 : static_cast<int>(r.State));
    }
    out += "</ROWDATA></DATAPACKET>";
    return out;
}

// Gives the names after a colon in the order they appear, repeats included. In "a = :id and b =
// ':x'" it finds only "id", because quoted texts and comments are skipped.
std::vector<std::string> ScanParamNames(const std::string& sql) {
    std::vector<std::string> names;
    const size_t n = sql.size();
    auto isNameChar = [](unsigned char letter) {
        return std::isalnum(letter) || letter == '_' || letter >= 0x80;
    };
    size_t i = 0;
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // A quoted literal or name; a doubled quote stays inside.
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote does not end the literal, so a colon after it, as in 'it''s
                    // :x', is still inside and names no parameter.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // With no closing quote j is n, which puts i beyond the end and finishes the scan.
            i = j + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t nl = sql.find('\n', i);
            i = nl == std::string::npos ? n : nl;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t close = sql.find("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
        } else if (c == ':') {
            // Both colons are stepped over together, so a cast such as a::int gives no parameter
            // named "int".
            if (i + 1 < n && sql[i + 1] == ':') {
                i += 2;
                continue;
            }
            size_t j = i + 1;
            while (j < n && isNameChar(static_cast<unsigned char>(sql[j]))) ++j;
            // A colon without a name character after it, as in ":=", gives no entry, and the scan
            // moves on by one byte so that it cannot stand still.
            if (j > i + 1) names.push_back(sql.substr(i + 1, j - i - 1));
            i = j > i + 1 ? j : i + 1;
        } else {
            ++i;
        }
    }
    return names;
}

}  // namespace platform
