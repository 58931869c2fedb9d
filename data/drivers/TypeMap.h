#pragma once
// The one mapping of server column types onto the shared field types, and the value text forms that every
// driver gives (see DbDriver.h).
//
//   field type     PostgreSQL                         MariaDB / MySQL                      ODBC (SQL type)
//   ftSmallint     int2                               TINYINT, SMALLINT, YEAR              SMALLINT, TINYINT
//   ftWord         -                                  SMALLINT UNSIGNED                    -
//   ftInteger      int4, oid                          MEDIUMINT, INT                       INTEGER
//   ftLargeint     int8                               BIGINT, INT UNSIGNED, BIGINT UNS.    BIGINT
//   ftAutoInc      -                                  any integer with AUTO_INCREMENT      -
//   ftFloat        float4, float8                     FLOAT, DOUBLE                        REAL, FLOAT,
//   DOUBLE ftFMTBcd       numeric                            DECIMAL                              DECIMAL,
//   NUMERIC
//                  (ftFloat instead when decimals are read as floating point)
//   ftCurrency     money                              -                                    -
//   ftBoolean      bool                               BIT(1)                               BIT
//   ftString       varchar(n), name                   VARCHAR(n), ENUM, SET                VARCHAR(n),
//   WVARCHAR(n) ftFixedChar    char(n)                            CHAR(n) CHAR(n), WCHAR(n) ftMemo text,
//   varchar, json, xml, others   TEXT types, JSON                     LONGVARCHAR, WLONGVARCHAR ftBlob bytea
//   BLOB types                           LONGVARBINARY ftBytes        - BINARY(n) BINARY(n) ftVarBytes     -
//   VARBINARY(n)                         VARBINARY(n) ftDate         date                               DATE
//   TYPE_DATE ftTime         time, timetz                       TIME TYPE_TIME ftTimeStamp    timestamp,
//   timestamptz             DATETIME, TIMESTAMP                  - ftDateTime     - - TYPE_TIMESTAMP ftGuid
//   uuid                               -                                    GUID
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FieldType.h"

namespace db {

using platform::TFieldType;

struct ColumnType {
    TFieldType type = TFieldType::ftUnknown;
    int size = 0;
    int precision = 0;
    int scale = 0;
};

// PostgreSQL: the type oid and the type modifier of a result column (PQftype, PQfmod).
ColumnType PgColumnType(uint32_t oid, int typmod);
std::string PgTypeName(uint32_t oid);

// MariaDB: enum_field_types value, field flags, character set number (63 = binary), the column length in
// bytes, the decimals and the character set's maximum bytes per character.
ColumnType MariaDbColumnType(int fieldType, unsigned flags, unsigned charsetNr, unsigned long length,
                             unsigned decimals, unsigned maxBytesPerChar);
std::string MariaDbTypeName(int fieldType, unsigned charsetNr);

// ODBC: the SQL data type, the column size and the decimal digits of SQLDescribeCol.
ColumnType OdbcColumnType(int sqlType, uint64_t columnSize, int decimalDigits, bool decimalsAsFloat);

// True for the field types whose values are bytes rather than text.
bool IsBinaryType(TFieldType type);

// Value text forms.
std::string DecimalText(std::string_view serverText);  // "12.50" → "12.5", "-0.00" → "0", "1.0E+3" unchanged
std::string MoneyText(std::string_view serverText);     // "$1,234.50" → "1234.5", "-$3.00" → "-3"
std::string DateTimeText(std::string_view serverText);  // drops a zone suffix and a zero fraction
// The same two texts as the part of the server's text they are (or "0"), without a copy.
std::string_view DecimalTextPart(std::string_view serverText);
std::string_view DateTimeTextPart(std::string_view serverText);
std::string BooleanText(std::string_view serverText);   // "t", "1", "true" → "True"; else "False"

// The parts of a date, time or date-time value text ("yyyy-mm-dd", "hh:nn:ss[.fff]",
// "yyyy-mm-dd hh:nn:ss[.fff]"); false for any other text. The fraction is rounded down to milliseconds.
struct DateTimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool hasDate = false, hasTime = false;
};
bool ParseDateTimeText(std::string_view text, DateTimeParts& parts);

}  // namespace db
