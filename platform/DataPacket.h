#pragma once
// The XML data packet of the client dataset: its model (fields, rows with their change states, packet
// properties) and its text form. Values are held in the packet's own text forms (dates as "yyyymmdd",
// times as "hh:nn:sszzz", numbers with "." as decimal separator, Booleans as "TRUE"/"FALSE"); blob, memo
// and byte columns hold their raw bytes. A null value is an empty optional.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "platform/DateTimeParts.h"
#include "platform/FieldType.h"

namespace platform {

using TValue = std::optional<std::string>;
using TValues = std::vector<TValue>;

// How a column's value is held and checked.
enum class TValueKind { Text, Integer, Float, Decimal, Boolean, Date, Time, DateTime, Bytes };

TValueKind ValueKindOf(TFieldType type);
// The name of a field type as data packets and messages spell it ("ftString").
std::string FieldTypeName(TFieldType type);
bool IsNumericFieldType(TFieldType type);

struct TFieldDef {
    std::string Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0;       // characters of a string column, bytes of a byte column
    int Precision = 0;  // digits of a decimal column
    bool Required = false;
    // Attribute name of the column in the packet's rows (the field name unless that is no XML name).
    std::string AttrName;
    // Other attributes of the FIELD element, kept in their order so that a packet is written back as read.
    std::vector<std::pair<std::string, std::string>> ExtraAttributes;
};

// Change states of a row as a data packet records them (the RowState attribute).
enum class TRowState : int { Unmodified = 0, Original = 1, Deleted = 2, Inserted = 4, Modified = 8 };

struct TPacketRow {
    TValues Values;
    TRowState State = TRowState::Unmodified;
    // Modified rows: the values before the change, when known.
    std::optional<TValues> OriginalValues;
};

struct TDataPacket {
    std::vector<TFieldDef> Fields;
    std::vector<TPacketRow> Rows;
    // Named optional parameters of the packet (attributes of METADATA/PARAMS), in order.
    std::vector<std::pair<std::string, std::string>> Params;

    int FieldIndex(const std::string& name) const;  // -1 when missing; ignores case
    std::optional<std::string> Param(const std::string& name) const;
    void SetParam(const std::string& name, const std::string& value);
};

// Reads a packet from its XML text; `source` names the file in error messages. Raises EDatabaseError
// naming the source and the line and column of the fault. A binary client-dataset file is refused.
// Rows in the form packets are written in are read straight from the text; any other form, and any
// fault, goes through the XML DOM, as ParseDataPacketThroughDom reads every packet (same packet, same
// errors).
TDataPacket ParseDataPacket(const std::string& text, const std::string& source);
TDataPacket ParseDataPacketThroughDom(const std::string& text, const std::string& source);
std::string WriteDataPacket(const TDataPacket& packet);
// Checks that every value of a packet built in memory has the text form of its column; raises
// EDatabaseError naming the source, the row and the field.
void CheckDataPacket(const TDataPacket& packet, const std::string& source);
// True when the bytes are a client-dataset file in the binary form, which is not read.
bool LooksLikeBinaryPacket(const std::string& bytes);

// Checks a value text of the given kind and gives its packet form, or an error text for a value that
// does not fit.
bool CheckPacketValue(TValueKind kind, const std::string& text, std::string& error);
// The same for a column, with the value range of its integer type.
bool CheckFieldValue(const TFieldDef& field, const std::string& text, std::string& error);
// The value range of an integer field type; false for other types.
bool IntegerRange(TFieldType type, int64_t& low, int64_t& high);
std::string RangeErrorText(const std::string& value, const TFieldDef& field);

// Conversions between packet text forms and typed values.
std::string DateTimeToPacketText(TFieldType type, TDateTime value);
bool PacketTextToDateTime(TValueKind kind, const std::string& text, TDateTime& value);
// The calendar parts of the value as the text gives them (a time alone on 1899-12-30).
bool PacketTextToParts(TValueKind kind, const std::string& text, TDateTimeParts& parts);
// The packet texts "yyyymmdd" of a date or date-time and "yyyymmddThh:nn:sszzz" of a date-time written
// into `out` in one of the fixed formats (FixedMomentTo) from their digits; false (nothing written) for
// other texts and formats.
bool PacketMomentTo(TValueKind kind, const std::string& text, const std::string& format,
                    const TFormatSettings& fs, std::string& out);
std::string FloatToPacketText(double value);
// The text FloatToStr writes for the number of a packet float text in the plain shortest form ("-ddd.ddd":
// no leading zero before other digits, no zero ending the decimals, 15 significant digits at most, at
// least 0.001 and below 10^15 in magnitude): the text itself with `decimalSeparator`; false (nothing
// written) for any other text.
bool PlainFloatText(const std::string& text, char decimalSeparator, std::string& out);
std::string DecimalToPacketText(std::string_view text);  // canonical decimal text ("12.50" -> "12.5")

std::string EncodePacketBase64(const std::string& bytes);

// Collects the parameter names of a statement: ":" followed by letters, digits and "_", in order of
// appearance, duplicates included; quoted literals, quoted names and comments are skipped, and "::" is
// never a parameter. The dataset layer's dialect-aware scanner replaces it through
// TClientDataSet::SetParamScanner.
std::vector<std::string> ScanParamNames(const std::string& sql);

}  // namespace platform
