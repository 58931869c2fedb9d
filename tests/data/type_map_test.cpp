/*
 * Checks how PostgreSQL, MariaDB and ODBC column descriptions map to one set of field types, and
 * how server value texts are brought into one normal form. Except for the ODBC checks, a test
 * walks a table of cases, so a new mapping is covered by a new row. The loops print the oid, type
 * code or input text on failure, because the line number is the same for the whole table.
 */
#include "data/drivers/TypeMap.h"

#include <gtest/gtest.h>

using namespace db;
using platform::TFieldType;

namespace {

// typmod is PostgreSQL's type modifier: -1 when the column declares none, and for character types
// the declared length plus 4, so 54 gives size 50 and 14 gives size 10.
struct PgCase {
    uint32_t oid;
    int typmod;
    TFieldType type;
    int size;
};

TEST(TypeMapTest, PostgreSqlTypes) {
    const PgCase cases[] = {{21, -1, TFieldType::ftSmallint, 0},   {23, -1, TFieldType::ftInteger, 0},
                            {20, -1, TFieldType::ftLargeint, 0},   {700, -1, TFieldType::ftFloat, 0},
                            {701, -1, TFieldType::ftFloat, 0},     {1700, -1, TFieldType::ftFMTBcd, 0},
                            {790, -1, TFieldType::ftCurrency, 0},  {16, -1, TFieldType::ftBoolean, 0},
                            {25, -1, TFieldType::ftMemo, 0},       {1043, 54, TFieldType::ftString, 50},
                            {1043, -1, TFieldType::ftMemo, 0},     {1042, 14, TFieldType::ftFixedChar, 10},
                            {17, -1, TFieldType::ftBlob, 0},       {1082, -1, TFieldType::ftDate, 0},
                            {1083, -1, TFieldType::ftTime, 0},     {1114, -1, TFieldType::ftTimeStamp, 0},
                            {1184, -1, TFieldType::ftTimeStamp, 0}};
    for (const auto& c : cases) {
        ColumnType t = PgColumnType(c.oid, c.typmod);
        EXPECT_EQ(t.type, c.type) << "oid " << c.oid;
        EXPECT_EQ(t.size, c.size) << "oid " << c.oid;
    }
    // A numeric modifier holds the precision in its upper 16 bits and the scale in the lower ones,
    // plus 4. Here it is 786438: less 4 leaves 786434, which splits into 12 and 2.
    ColumnType n = PgColumnType(1700, ((12 << 16) | 2) + 4);
    EXPECT_EQ(n.precision, 12);
    EXPECT_EQ(n.scale, 2);
}

struct MyCase {
    int type;
    unsigned flags;
    unsigned charset;
    unsigned long length;
    TFieldType expected;
};

TEST(TypeMapTest, MariaDbTypesMatchPostgreSql) {
    const unsigned utf8 = 45, bin = 63, uns = 32, autoinc = 512;
    // The charset tells text from bytes: type 252 is a memo with utf8 and a blob with bin. An
    // unsigned type 3 needs ftLargeint because its upper half does not fit a signed 32-bit
    // integer.
    const MyCase cases[] = {
        {1, 0, bin, 4, TFieldType::ftSmallint},       {2, 0, bin, 6, TFieldType::ftSmallint},
        {2, uns, bin, 5, TFieldType::ftWord},         {3, 0, bin, 11, TFieldType::ftInteger},
        {3, uns, bin, 10, TFieldType::ftLargeint},    {8, 0, bin, 20, TFieldType::ftLargeint},
        {3, autoinc, bin, 11, TFieldType::ftAutoInc}, {4, 0, bin, 12, TFieldType::ftFloat},
        {5, 0, bin, 22, TFieldType::ftFloat},         {246, 0, bin, 12, TFieldType::ftFMTBcd},
        {252, 0, utf8, 65535, TFieldType::ftMemo},    {252, 0, bin, 65535, TFieldType::ftBlob},
        {253, 0, utf8, 200, TFieldType::ftString},    {254, 0, utf8, 40, TFieldType::ftFixedChar},
        {10, 0, bin, 10, TFieldType::ftDate},         {12, 0, bin, 19, TFieldType::ftTimeStamp},
        {11, 0, bin, 10, TFieldType::ftTime},         {16, 0, bin, 1, TFieldType::ftBoolean}};
    for (const auto& c : cases)
        EXPECT_EQ(MariaDbColumnType(c.type, c.flags, c.charset, c.length, 0, 4).type, c.expected)
            << "type " << c.type;
    // The length counts bytes and the last argument is the number of bytes per character: 200 / 4
    // = 50 characters.
    EXPECT_EQ(MariaDbColumnType(253, 0, 45, 200, 0, 4).size, 50);
    // The length 14 of a decimal includes one place for the sign and one for the decimal point, so
    // 14 - 2 leaves a precision of 12.
    ColumnType d = MariaDbColumnType(246, 0, 63, 14, 2, 1);
    EXPECT_EQ(d.precision, 12);
    EXPECT_EQ(d.scale, 2);
}

TEST(TypeMapTest, OdbcDecimalsAsFloatForAdo) {
    EXPECT_EQ(OdbcColumnType(3, 12, 2, true).type, TFieldType::ftFloat);
    EXPECT_EQ(OdbcColumnType(3, 12, 2, false).type, TFieldType::ftFMTBcd);
    EXPECT_EQ(OdbcColumnType(12, 50, 0, false).type, TFieldType::ftString);
    EXPECT_EQ(OdbcColumnType(-1, 0, 0, false).type, TFieldType::ftMemo);
    EXPECT_EQ(OdbcColumnType(-4, 0, 0, false).type, TFieldType::ftBlob);
    EXPECT_EQ(OdbcColumnType(-3, 0, 0, false).type, TFieldType::ftBlob);
    EXPECT_EQ(OdbcColumnType(93, 19, 0, false).type, TFieldType::ftDateTime);
    EXPECT_EQ(OdbcColumnType(-5, 19, 0, false).type, TFieldType::ftLargeint);
}

struct TextCase {
    std::string (*fn)(std::string_view);
    const char* in;
    const char* out;
};

TEST(TypeMapTest, ValueTexts) {
    // DecimalText cuts zeros only behind a decimal point, so 100 stays 100; it drops the sign of a
    // zero and passes on text with an exponent. DateTimeText drops a zone offset without shifting
    // the clock: 13:04:05+02 stays 13:04:05.
    const TextCase cases[] = {
        {DecimalText, "12.50", "12.5"},
        {DecimalText, "12.00", "12"},
        {DecimalText, "100", "100"},
        {DecimalText, "-0.00", "0"},
        {DecimalText, "0.050", "0.05"},
        {DecimalText, "-1200.10", "-1200.1"},
        {DecimalText, "NaN", "NaN"},
        {DecimalText, "0.000", "0"},
        {DecimalText, "100.", "100"},
        {DecimalText, "1.50E+3", "1.50E+3"},
        {DecimalText, "-Infinity", "-Infinity"},
        {DecimalText, "", "0"},
        {MoneyText, "$1,234.50", "1234.5"},
        {MoneyText, "-$3.00", "-3"},
        {MoneyText, "($3.25)", "-3.25"},
        {DateTimeText, "2024-02-29 13:04:05", "2024-02-29 13:04:05"},
        {DateTimeText, "2024-02-29 13:04:05.000", "2024-02-29 13:04:05"},
        {DateTimeText, "2024-02-29 13:04:05.120+05:30", "2024-02-29 13:04:05.12"},
        {DateTimeText, "2024-02-29 13:04:05-08", "2024-02-29 13:04:05"},
        {DateTimeText, "2024-02-29", "2024-02-29"},
        {DateTimeText, "13:04:05+02", "13:04:05"},
        {DateTimeText, "13:04:05.000 Z", "13:04:05"},
        {DateTimeText, "2024-02-29 13:04:05.50Z", "2024-02-29 13:04:05.5"},
        {DateTimeText, "13:04:05+05.30", "13:04:05"},
        {DateTimeText, "2024-02-29 13:04:10", "2024-02-29 13:04:10"},
        {BooleanText, "t", "True"},
        {BooleanText, "f", "False"},
        {BooleanText, "1", "True"},
        {BooleanText, "0", "False"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

}  // namespace

namespace {

TEST(TypeMapTest, DateTimeTextParts) {
    // Rows with ok false carry zeros just to fill the fields; the loop does not compare them.
    struct Case {
        const char* text;
        bool ok;
        int y, mo, d, h, mi, s, ms;
    };
    // A fraction is scaled to milliseconds and cut after three digits: .25 gives 250 and .123456
    // gives 123. The part a text leaves out, date or time, stays 0, but a time without seconds is
    // refused.
    const Case cases[] = {
        {"2024-02-29", true, 2024, 2, 29, 0, 0, 0, 0},
        {"2024-02-29 13:04:05", true, 2024, 2, 29, 13, 4, 5, 0},
        {"2024-02-29 13:04:05.25", true, 2024, 2, 29, 13, 4, 5, 250},
        {"2024-02-29 13:04:05.123456", true, 2024, 2, 29, 13, 4, 5, 123},
        {"07:08:09", true, 0, 0, 0, 7, 8, 9, 0},
        {"2024-13-01", false, 0, 0, 0, 0, 0, 0, 0},
        {"infinity", false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-02-29 13:04", false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A new object per case keeps parts of the case before from passing as this one's result.
        DateTimeParts p;
        ASSERT_EQ(ParseDateTimeText(c.text, p), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(p.year, c.y) << c.text;
        EXPECT_EQ(p.month, c.mo) << c.text;
        EXPECT_EQ(p.day, c.d) << c.text;
        EXPECT_EQ(p.hour, c.h) << c.text;
        EXPECT_EQ(p.minute, c.mi) << c.text;
        EXPECT_EQ(p.second, c.s) << c.text;
        EXPECT_EQ(p.millisecond, c.ms) << c.text;
    }
}

}  // namespace
