/*
 * Carries a client dataset's commands to a driver connection and the driver's rows back. The
 * provider's two functions convert the parameters and run the command through Query; a fetch then
 * copies the result into a packet, value by value, in the text form of each column's kind. The
 * packet owns its texts, so the driver result can go as soon as the copy is made. Driver errors
 * pass through to the dataset unchanged.
 */
#include "data/drivers/CdsProvider.h"

#include <charconv>

#include "data/drivers/TypeMap.h"

namespace db {

using platform::TValueKind;

namespace {

// `v` (0 <= v < 10^width) as `width` digits, zero-padded, at `o`; the position after them.
char* PutDigits(char* o, int v, int width) {
    // Filled from the right, so 7 in width 3 becomes "007"; digits beyond the width would be
    // dropped silently.
    for (int k = width - 1; k >= 0; --k) {
        o[k] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return o + width;
}

std::string PacketText(TValueKind kind, std::string_view v, const Column& column) {
    switch (kind) {
        case TValueKind::Float: {
            double d = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
            // The number is rewritten only if the whole text was read: "1.5x" and a value beyond
            // double's range such as "1e400" keep their text.
            if (ec == std::errc() && end == v.data() + v.size()) return platform::FloatToPacketText(d);
            return std::string(v);  // NaN and infinities as the server wrote them
        }
        case TValueKind::Decimal:
            return platform::DecimalToPacketText(v);
        case TValueKind::Boolean:
            // Only the exact spelling "True", the driver interface's form, counts as true.
            return v == "True" ? "TRUE" : "FALSE";
        case TValueKind::Date:
        case TValueKind::Time:
        case TValueKind::DateTime: {
            DateTimeParts p;
            if (!ParseDateTimeText(v, p))
                throw DbError("The value '" + std::string(v) + "' of column '" + column.name +
                              "' is not a date or time that a data packet can hold");
            // Each part was read from as many digits as it is written with, so it fits its width.
            char buf[24];
            // A date-time is the longest form and takes 20 of the 24 bytes: 2024-03-05
            // 14:07:09.250 becomes 20240305T14:07:09250, with no separator before the
            // milliseconds.
            char* o = buf;
            if (kind != TValueKind::Time) {
                o = PutDigits(o, p.year, 4);
                o = PutDigits(o, p.month, 2);
                o = PutDigits(o, p.day, 2);
                if (kind == TValueKind::DateTime) *o++ = 'T';
            }
            if (kind != TValueKind::Date) {
                o = PutDigits(o, p.hour, 2);
                *o++ = ':';
                o = PutDigits(o, p.minute, 2);
                *o++ = ':';
                o = PutDigits(o, p.second, 2);
                o = PutDigits(o, p.millisecond, 3);
            }
            return std::string(buf, o);
        }
        case TValueKind::Text:
        case TValueKind::Integer:
        case TValueKind::Bytes:
            break;
    }
    // The copy goes by length, so zero bytes inside binary values survive.
    return std::string(v);
}

}  // namespace

platform::TDataPacket ResultToDataPacket(const IDbResult& result) {
    platform::TDataPacket packet;
    const int cols = result.ColumnCount();
    std::vector<TValueKind> kinds;
    for (int c = 0; c < cols; ++c) {
        const Column& col = result.ColumnAt(c);
        platform::TFieldDef def;
        def.Name = col.name;
        def.DataType = col.type;
        const bool decimal = col.type == TFieldType::ftBCD || col.type == TFieldType::ftFMTBcd;
        // A decimal column of 12 digits with 2 after the point gets Size 2 and Precision 12.
        def.Size = decimal ? col.scale : col.size;
        def.Precision = col.precision;
        packet.Fields.push_back(std::move(def));
        // The kind depends on the column alone, so it is worked out once here and reused for every
        // row.
        kinds.push_back(platform::ValueKindOf(col.type));
    }
    const int64_t rows = result.RowCount();
    packet.Rows.reserve(static_cast<size_t>(rows));
    for (int64_t r = 0; r < rows; ++r) {
        platform::TPacketRow row;
        row.Values.reserve(cols);
        for (int c = 0; c < cols; ++c) {
            // Nulls must be caught before the conversion: their Value is empty, which PacketText
            // would turn into FALSE for a boolean.
            if (result.IsNull(r, c))
                row.Values.emplace_back();
            else
                row.Values.emplace_back(PacketText(kinds[c], result.Value(r, c), result.ColumnAt(c)));
        }
        packet.Rows.push_back(std::move(row));
    }
    return packet;
}

Params ParamsFromCds(const platform::TParams& params) {
    Params out;
    for (int i = 0; i < params.Count(); ++i) {
        const platform::TParam& p = params[i];
        const TValueKind kind = platform::ValueKindOf(p.DataType);
        ParamType type = ParamType::Text;
        // The numeric test comes first, so whole numbers and decimals travel as Float too and
        // never reach the test for bytes.
        if (platform::IsNumericFieldType(p.DataType))
            type = ParamType::Float;
        else if (kind == TValueKind::Bytes)
            type = ParamType::Blob;
        // A null keeps the type chosen above, so the driver still learns that a blob parameter is
        // binary.
        if (p.IsNull())
            out.push_back(Param::Null(p.Name, type));
        else
            out.push_back({p.Name, type, p.AsString(), false});
    }
    return out;
}

platform::TCdsProvider MakeCdsProvider(IDbConnection& connection) {
    platform::TCdsProvider provider;
    provider.Fetch = [&connection](const std::string& commandText, const platform::TParams& params) {
        // The result is a temporary that lives to the end of this statement, which keeps the views
        // returned by Value valid while the packet copies them.
        return ResultToDataPacket(*connection.Query(commandText, ParamsFromCds(params)));
    };
    provider.Execute = [&connection](const std::string& commandText, const platform::TParams& params) {
        // The result, with its count of changed rows, is dropped; a failure shows only as an
        // exception.
        connection.Query(commandText, ParamsFromCds(params));
    };
    return provider;
}

}  // namespace db
