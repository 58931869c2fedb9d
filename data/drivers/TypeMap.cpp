/*
 * Maps the column descriptions of the PostgreSQL, MariaDB and ODBC clients onto one ColumnType,
 * and turns server value texts into one common spelling. The mappers are switches over the
 * server's type code without shared state, and a code they don't list becomes a memo, read as
 * text. The decimal and date-time trimmers return a view into the caller's text, with copying
 * wrappers for results that must outlive it. Money text is reduced to a plain number and then goes
 * through the decimal trimmer. The date-time parser checks the date itself and hands the rest to a
 * time parser, both reading fixed-width digit groups.
 */
#include "data/drivers/TypeMap.h"

namespace db {

using platform::TFieldType;

// The modifier is -1 when the column was declared without a length or precision. Otherwise, for
// numeric, char and varchar, it is the declared value plus 4, hence the tests for at least 4.
// Size, precision and scale stay 0 where nothing is set.
ColumnType PgColumnType(uint32_t oid, int typmod) {
    ColumnType t;
    switch (oid) {
        case 16:
            t.type = TFieldType::ftBoolean;
            break;
        case 17:
            t.type = TFieldType::ftBlob;
            break;
        case 18:  // "char": one byte
            t.type = TFieldType::ftFixedChar;
            t.size = 1;
            break;
        case 19:
            t.type = TFieldType::ftString;
            // PostgreSQL stores a name in 64 bytes including the terminator, which leaves 63.
            t.size = 63;
            break;
        case 20:
            t.type = TFieldType::ftLargeint;
            break;
        case 21:
            t.type = TFieldType::ftSmallint;
            break;
        case 23:
        case 26:
            t.type = TFieldType::ftInteger;
            break;
        case 700:
        case 701:
            t.type = TFieldType::ftFloat;
            break;
        case 790:
            t.type = TFieldType::ftCurrency;
            break;
        case 1700:
            t.type = TFieldType::ftFMTBcd;
            // The precision sits in the upper 16 bits and the scale in the lower 16. For
            // numeric(10,2) the modifier is 655366; less 4 that is 655362, which splits into 10
            // and 2. A numeric without a modifier keeps 0 for both.
            if (typmod >= 4) {
                t.precision = ((typmod - 4) >> 16) & 0xffff;
                t.scale = (typmod - 4) & 0xffff;
            }
            break;
        case 1042:
            t.type = TFieldType::ftFixedChar;
            // char(5) arrives with modifier 9 and gets size 5.
            t.size = typmod >= 4 ? typmod - 4 : 1;
            break;
        case 1043:
            if (typmod >= 4) {
                t.type = TFieldType::ftString;
                t.size = typmod - 4;
            } else {
                t.type = TFieldType::ftMemo;  // varchar without a length holds any text
            }
            break;
        case 1082:
            t.type = TFieldType::ftDate;
            break;
        case 1083:
        case 1266:
            t.type = TFieldType::ftTime;
            break;
        case 1114:
        case 1184:
            t.type = TFieldType::ftTimeStamp;
            break;
        case 2950:
            t.type = TFieldType::ftGuid;
            t.size = 38;
            break;
        default:
            t.type = TFieldType::ftMemo;
            break;  // text, json, xml, intervals, arrays: read as text
    }
    return t;
}

// Names more types than PgColumnType has cases for: text, json, xml, interval and jsonb have a
// name here but take the memo default there. An oid without a name still gives a usable text, such
// as "oid 1007".
std::string PgTypeName(uint32_t oid) {
    switch (oid) {
        case 16:
            return "bool";
        case 17:
            return "bytea";
        case 18:
            return "char";
        case 19:
            return "name";
        case 20:
            return "int8";
        case 21:
            return "int2";
        case 23:
            return "int4";
        case 25:
            return "text";
        case 26:
            return "oid";
        case 114:
            return "json";
        case 142:
            return "xml";
        case 700:
            return "float4";
        case 701:
            return "float8";
        case 790:
            return "money";
        case 1042:
            return "bpchar";
        case 1043:
            return "varchar";
        case 1082:
            return "date";
        case 1083:
            return "time";
        case 1114:
            return "timestamp";
        case 1184:
            return "timestamptz";
        case 1186:
            return "interval";
        case 1266:
            return "timetz";
        case 1700:
            return "numeric";
        case 2950:
            return "uuid";
        case 3802:
            return "jsonb";
        default:
            return "oid " + std::to_string(oid);
    }
}

namespace {
// enum_field_types of the MariaDB client library.
enum MyType {
    // These numbers come from the server in the column metadata, so they must keep exactly these
    // values.
    kDecimal = 0,
    kTiny = 1,
    kShort = 2,
    kLong = 3,
    kFloat = 4,
    kDouble = 5,
    kNull = 6,
    kTimestamp = 7,
    kLongLong = 8,
    kInt24 = 9,
    kDate = 10,
    kTime = 11,
    kDateTime = 12,
    kYear = 13,
    kNewDate = 14,
    kVarchar = 15,
    kBit = 16,
    kTimestamp2 = 17,
    kDateTime2 = 18,
    kTime2 = 19,
    kJson = 245,
    kNewDecimal = 246,
    kEnum = 247,
    kSet = 248,
    kTinyBlob = 249,
    kMediumBlob = 250,
    kLongBlob = 251,
    kBlob = 252,
    kVarString = 253,
    kString = 254,
    kGeometry = 255,
};
// The flags are single bits of one word and are tested with &, as a column can carry several at
// once.
constexpr unsigned kUnsignedFlag = 32;
constexpr unsigned kEnumFlag = 256;
constexpr unsigned kAutoIncrementFlag = 512;
constexpr unsigned kSetFlag = 2048;
// Binary and text columns share their type codes; this character set number is what tells BLOB
// from TEXT and VARBINARY from VARCHAR.
constexpr unsigned kBinaryCharset = 63;
}  // namespace

// The length counts bytes, so character columns divide it by the bytes per character: VARCHAR(50)
// in a 4-byte character set reports 200 and gets size 50. Binary columns keep the byte count.
ColumnType MariaDbColumnType(int fieldType, unsigned flags, unsigned charsetNr, unsigned long length,
                             unsigned decimals, unsigned maxBytesPerChar) {
    ColumnType t;
    const bool isUnsigned = flags & kUnsignedFlag;
    const bool binary = charsetNr == kBinaryCharset;
    // A character set maximum of 0 counts as 1, because the sizes below divide by it.
    const unsigned perChar = maxBytesPerChar == 0 ? 1 : maxBytesPerChar;
    switch (fieldType) {
        case kTiny:
        // No test for unsigned is needed: 255 and the highest YEAR, 2155, both fit a signed 16-bit
        // value.
        case kYear:
            t.type = TFieldType::ftSmallint;
            break;
        case kShort:
            // The unsigned range ends at 65535, beyond a signed 16-bit value.
            t.type = isUnsigned ? TFieldType::ftWord : TFieldType::ftSmallint;
            break;
        case kInt24:
            // 24 bits fit a signed 32-bit integer, unsigned or not.
            t.type = TFieldType::ftInteger;
            break;
        case kLong:
            // INT UNSIGNED reaches 4294967295, so it needs the 64-bit type.
            t.type = isUnsigned ? TFieldType::ftLargeint : TFieldType::ftInteger;
            break;
        case kLongLong:
            t.type = TFieldType::ftLargeint;
            break;
        case kFloat:
        case kDouble:
            t.type = TFieldType::ftFloat;
            break;
        case kDecimal:
        case kNewDecimal:
            t.type = TFieldType::ftFMTBcd;
            // The scale also decides whether a point is taken off the length. Signed DECIMAL(10,2)
            // has length 12, and 12 - 1 - 1 gives precision 10; the unsigned column has length 11
            // and loses only the point.
            t.scale = static_cast<int>(decimals);
            // length counts the digits plus a sign and a point
            t.precision = static_cast<int>(length) - (decimals > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
            // A signed column reported with length 0 would otherwise end up at -1.
            if (t.precision < 0) t.precision = 0;
            break;
        case kBit:
            // A single bit is a truth value; a wider BIT column is read as a number.
            t.type = length == 1 ? TFieldType::ftBoolean : TFieldType::ftLargeint;
            break;
        case kDate:
        case kNewDate:
            t.type = TFieldType::ftDate;
            break;
        case kTime:
        case kTime2:
            t.type = TFieldType::ftTime;
            break;
        case kTimestamp:
        case kTimestamp2:
        case kDateTime:
        case kDateTime2:
            t.type = TFieldType::ftTimeStamp;
            break;
        case kVarchar:
        case kVarString:
            if (binary) {
                t.type = TFieldType::ftVarBytes;
                t.size = static_cast<int>(length);
            } else {
                t.type = TFieldType::ftString;
                t.size = static_cast<int>(length / perChar);
            }
            break;
        case kString:
            // Result metadata gives ENUM and SET columns the plain string code and marks them only
            // by flag. The flag is tested before the character set, so that such a column stays
            // text even with the binary one.
            if (flags & (kEnumFlag | kSetFlag)) {
                t.type = TFieldType::ftString;
                t.size = static_cast<int>(length / perChar);
            } else if (binary) {
                t.type = TFieldType::ftBytes;
                t.size = static_cast<int>(length);
            } else {
                t.type = TFieldType::ftFixedChar;
                t.size = static_cast<int>(length / perChar);
            }
            break;
        case kEnum:
        case kSet:
            t.type = TFieldType::ftString;
            t.size = static_cast<int>(length / perChar);
            break;
        case kTinyBlob:
        case kMediumBlob:
        case kLongBlob:
        case kBlob:
        case kGeometry:
            t.type = binary ? TFieldType::ftBlob : TFieldType::ftMemo;
            break;
        case kJson:
            t.type = TFieldType::ftMemo;
            break;
        case kNull:
            t.type = TFieldType::ftString;
            break;
        default:
            t.type = TFieldType::ftMemo;
            break;
    }
    // This runs after the switch because it depends on the type chosen there. Only integer types
    // are replaced: a FLOAT column with the flag stays ftFloat.
    if ((flags & kAutoIncrementFlag) &&
        (t.type == TFieldType::ftSmallint || t.type == TFieldType::ftInteger ||
         t.type == TFieldType::ftLargeint || t.type == TFieldType::ftWord))
        t.type = TFieldType::ftAutoInc;
    return t;
}

// Only the type code and the character set decide the name, so signed and unsigned columns share
// one. An unlisted code gives a text such as "type 200".
std::string MariaDbTypeName(int fieldType, unsigned charsetNr) {
    const bool binary = charsetNr == kBinaryCharset;
    switch (fieldType) {
        case kDecimal:
        case kNewDecimal:
            return "decimal";
        case kTiny:
            return "tinyint";
        case kShort:
            return "smallint";
        case kLong:
            return "int";
        case kFloat:
            return "float";
        case kDouble:
            return "double";
        case kNull:
            return "null";
        case kTimestamp:
        case kTimestamp2:
            return "timestamp";
        case kLongLong:
            return "bigint";
        case kInt24:
            return "mediumint";
        case kDate:
        case kNewDate:
            return "date";
        case kTime:
        case kTime2:
            return "time";
        case kDateTime:
        case kDateTime2:
            return "datetime";
        case kYear:
            return "year";
        case kBit:
            return "bit";
        case kJson:
            return "json";
        case kEnum:
            return "enum";
        case kSet:
            return "set";
        case kTinyBlob:
        case kMediumBlob:
        case kLongBlob:
        case kBlob:
            return binary ? "blob" : "text";
        case kVarchar:
        case kVarString:
            return binary ? "varbinary" : "varchar";
        case kString:
            return binary ? "binary" : "char";
        case kGeometry:
            return "geometry";
        default:
            return "type " + std::to_string(fieldType);
    }
}

// The codes are those of the ODBC headers, where negative numbers are extended or driver-specific
// types.
ColumnType OdbcColumnType(int sqlType, uint64_t columnSize, int decimalDigits, bool decimalsAsFloat) {
    ColumnType t;
    // A size too large for an int becomes 0, which the next test treats as unbounded. So
    // VARCHAR(8000) stays a string of size 8000, while sizes 0 and 8001 both give a memo of size
    // 0.
    const int size = columnSize > 0x7fffffff ? 0 : static_cast<int>(columnSize);
    // Text and binary columns without a usable bound are long values.
    const bool unbounded = size == 0 || size > 8000;
    switch (sqlType) {
        case -6:  // TINYINT
        case 5:
            t.type = TFieldType::ftSmallint;
            break;
        case 4:
            t.type = TFieldType::ftInteger;
            break;
        case -5:
            t.type = TFieldType::ftLargeint;
            break;
        case 6:
        case 7:
        case 8:
            t.type = TFieldType::ftFloat;
            break;
        case 2:
        case 3:
            // The flag changes only the field type; precision and scale are filled in either way.
            t.type = decimalsAsFloat ? TFieldType::ftFloat : TFieldType::ftFMTBcd;
            t.precision = size;
            t.scale = decimalDigits;
            break;
        case -7:
            t.type = TFieldType::ftBoolean;
            break;
        // The narrow and the wide (Unicode) form of each character type share a case.
        case 1:
        case -8:
            t.type = unbounded ? TFieldType::ftMemo : TFieldType::ftFixedChar;
            t.size = unbounded ? 0 : size;
            break;
        case 12:
        case -9:
            t.type = unbounded ? TFieldType::ftMemo : TFieldType::ftString;
            t.size = unbounded ? 0 : size;
            break;
        case -1:
        case -10:
            t.type = TFieldType::ftMemo;
            break;
        case -2:
            t.type = unbounded ? TFieldType::ftBlob : TFieldType::ftBytes;
            t.size = unbounded ? 0 : size;
            break;
        case -3:
            t.type = unbounded ? TFieldType::ftBlob : TFieldType::ftVarBytes;
            t.size = unbounded ? 0 : size;
            break;
        case -4:
            t.type = TFieldType::ftBlob;
            break;
        // 9, 10 and 11 are the ODBC 2 codes for date, time and timestamp; 91, 92 and 93 are the
        // ODBC 3 ones. Both sets are accepted.
        case 9:
        case 91:
            t.type = TFieldType::ftDate;
            break;
        case 10:
        case 92:
        case -154:
            t.type = TFieldType::ftTime;
            break;  // -154: SQL Server time(n)
        case 11:
        case 93:
        case -155:
            t.type = TFieldType::ftDateTime;
            break;  // -155: SQL Server datetimeoffset
        case -11:
            t.type = TFieldType::ftGuid;
            t.size = 38;
            break;
        default:
            t.type = TFieldType::ftMemo;
            break;
    }
    return t;
}

// Of these types the mappers above produce only ftBlob, ftBytes and ftVarBytes.
bool IsBinaryType(TFieldType type) {
    return type == TFieldType::ftBlob || type == TFieldType::ftBytes || type == TFieldType::ftVarBytes ||
           type == TFieldType::ftGraphic || type == TFieldType::ftOraBlob ||
           type == TFieldType::ftTypedBinary;
}

// The result points into the caller's text, or at a constant "0", so it is valid only as long as
// that text is.
std::string_view DecimalTextPart(std::string_view s) {
    bool point = false;
    for (const char c : s) {
        // Trimming zeros after an exponent would change the value: "1.0E+30" would become
        // "1.0E+3".
        if (c == 'e' || c == 'E' || c == 'n' || c == 'N') return s;  // exponent, NaN, Infinity
        if (c == '.') point = true;
    }
    std::string_view r = s;
    // Zeros are dropped only after a point has been seen, or "100" would turn into "1".
    if (point) {
        while (!r.empty() && r.back() == '0') r.remove_suffix(1);
        // "12.00" is "12." by now and loses its point too.
        if (!r.empty() && r.back() == '.') r.remove_suffix(1);
    }
    // "-0.00" has shrunk to "-0" and ".00" to nothing; both become "0", as does an empty input.
    if (r == "-0" || r.empty()) return "0";
    return r;
}

std::string DecimalText(std::string_view s) {
    return std::string(DecimalTextPart(s));
}

// Keeps digits and points and drops the currency sign and grouping commas, so the text must use
// "." as its decimal mark. "($3.00)" gives "3.00", then "3", then "-3".
std::string MoneyText(std::string_view s) {
    bool negative = false;
    std::string digits;
    for (char c : s) {
        // Parentheses are the accounting form of a negative amount.
        if (c == '-' || c == '(') negative = true;
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
    }
    if (digits.empty()) return "0";
    std::string r = DecimalText(digits);
    // The sign is added after trimming, so "-$0.00" gives "0" and not "-0".
    if (negative && r != "0") r.insert(0, 1, '-');
    return r;
}

// The result is a view into the caller's text. "2024-05-01 10:20:30.500+02" loses the zone first
// and then the zeros, giving "2024-05-01 10:20:30.5".
std::string_view DateTimeTextPart(std::string_view s) {
    std::string_view r = s;
    const size_t colon = r.find(':');
    if (colon == std::string_view::npos) return r;  // a date alone
    bool point = false;
    // The search starts at the first colon, since the hyphens of the date would otherwise pass for
    // a zone sign.
    for (size_t i = colon; i < r.size(); ++i) {
        const char c = r[i];
        if (c == '+' || c == '-' || c == 'Z') {  // a zone
            r = r.substr(0, i);
            while (!r.empty() && r.back() == ' ') r.remove_suffix(1);
            break;
        }
        if (c == '.') point = true;
    }
    // Without a point the trailing zeros belong to the seconds: "10:20:30" must not become
    // "10:20:3". The view can't be empty here, as it still holds the colon.
    if (point) {  // a fraction (before any zone)
        while (!r.empty() && r.back() == '0') r.remove_suffix(1);
        if (r.back() == '.') r.remove_suffix(1);
    }
    return r;
}

std::string DateTimeText(std::string_view s) {
    return std::string(DateTimeTextPart(s));
}

std::string BooleanText(std::string_view s) {
    // The comparison is exact, and "\x01" is the raw byte of a bit value. Empty text and any other
    // spelling give "False".
    if (s == "t" || s == "T" || s == "1" || s == "true" || s == "TRUE" || s == "True" || s == "\x01")
        return "True";
    return "False";
}

namespace {
// Reads exactly `count` digits, without sign or spaces. When it fails partway, `value` holds the
// digits read so far. The callers ask for 2 or 4 digits, so the int can't overflow.
bool Digits(std::string_view s, size_t at, size_t count, int& value) {
    if (at + count > s.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// Accepts "hh:nn:ss" with an optional fraction up to the very end of the text. The fields are
// written as they are read, so they mean something only when the result is true.
bool ParseTimePart(std::string_view s, DateTimeParts& p) {
    if (s.size() < 8 || s[2] != ':' || s[5] != ':') return false;
    if (!Digits(s, 0, 2, p.hour) || !Digits(s, 3, 2, p.minute) || !Digits(s, 6, 2, p.second)) return false;
    if (s.size() > 8) {
        // A point must have at least one digit after it: "10:20:30." is refused.
        if (s[8] != '.' || s.size() == 9) return false;
        int ms = 0, digits = 0;
        for (size_t i = 9; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            // Later digits are still checked but no longer counted, so ".1239" gives 123. A
            // shorter fraction is filled up afterwards: ".5" is read as 5 and becomes 500.
            if (digits < 3) {
                ms = ms * 10 + (s[i] - '0');
                ++digits;
            }
        }
        while (digits++ < 3) ms *= 10;
        p.millisecond = ms;
    }
    p.hasTime = true;
    // Hour 24 and the seconds 60 and 61 (leap seconds) pass, so code that uses the parts must cope
    // with them.
    return p.hour <= 24 && p.minute < 60 && p.second < 62;
}
}  // namespace

// The hyphens at positions 4 and 7 decide whether a date is expected; other text is tried as a
// time alone. A zone suffix makes the result false, so it has to be removed beforehand, as
// DateTimeText does.
bool ParseDateTimeText(std::string_view s, DateTimeParts& p) {
    // Clearing first keeps values from an earlier call out of a reused struct. After a false
    // result it may be partly filled.
    p = DateTimeParts{};
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        if (!Digits(s, 0, 4, p.year) || !Digits(s, 5, 2, p.month) || !Digits(s, 8, 2, p.day)) return false;
        // The zero date "0000-00-00" of MariaDB fails here, as its month is 0.
        if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31) return false;
        p.hasDate = true;
        if (s.size() == 10) return true;
        if (s[10] != ' ' && s[10] != 'T') return false;
        return ParseTimePart(s.substr(11), p);
    }
    return ParseTimePart(s, p);
}

}  // namespace db
