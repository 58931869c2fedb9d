/*
 * Reads a schema into DumpedTable values and turns them into text that stays equal from run to
 * run. DumpSchema asks the catalogue for the columns first, then selects each table's rows in that
 * column order, so a row's value i belongs to column i everywhere below. DumpText replaces what
 * varies (times, masked texts, compression) only while writing, so the tables keep the raw values.
 * DumpDifference normalises both dumps before comparing them and then reuses NewRows in both
 * directions. SqlName and SqlLiteral write names and values back as SQL for either server.
 */
#include "tests/support/SchemaDump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>

#include "foundation/uCompress.h"

namespace testsupport {

namespace {

// Doubles single quotes and leaves backslashes alone: O'Neil becomes 'O''Neil'. SqlLiteral has its
// own loop for MariaDB texts, where a backslash is an escape.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The CREATE TABLE type of a PostgreSQL column from its catalogue row.
std::string PgType(const std::string& type, const std::string& length, const std::string& precision,
                   const std::string& scale) {
    // The catalogue spells types out and keeps the sizes apart; an empty size stands for its NULL.
    // So "numeric" with 16 and 0 gives numeric(16,0), and without a precision plain numeric.
    if (type == "character varying") return length.empty() ? "varchar" : "varchar(" + length + ")";
    if (type == "character") return length.empty() ? "char" : "char(" + length + ")";
    if (type == "numeric") return precision.empty() ? "numeric" : "numeric(" + precision + "," + scale + ")";
    if (type == "timestamp without time zone") return "timestamp";
    if (type == "timestamp with time zone") return "timestamptz";
    return type;
}

// Ends each value with a separator, so that ("ab", "c") and ("a", "bc") get different keys, and
// gives null a mark of its own, so that it differs from an empty text.
std::string RowKey(const DumpedRow& row) {
    std::string key;
    for (const auto& v : row) {
        key += v ? *v : std::string("\x1e");
        key += '\x1f';
    }
    return key;
}

std::string Digest(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    // Unsigned arithmetic wraps at 64 bits by definition, and reading bytes as unsigned keeps the
    // result the same whether char is signed or not.
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
    char buf[40];
    // Needs at most 39 characters and the final zero: two signs, up to 20 digits of length, 16 hex
    // digits.
    std::snprintf(buf, sizeof buf, "#%zu:%016llx", text.size(), static_cast<unsigned long long>(h));
    return buf;
}

std::string Masked(std::string text, const DumpMasks& masks) {
    for (const auto& [part, shown] : masks)
        for (size_t at = text.find(part); !part.empty() && at != std::string::npos;
             at = text.find(part, at + shown.size()))
            text.replace(at, part.size(), shown);
    return text;
}

// A binary value as text: a hex form ("\\x...") read back to bytes, a compressed definition decompressed.
std::string Readable(const std::string& value) {
    std::string bytes = value;
    try {
        // Only an even length can be whole hex pairs after the two-character prefix: \x4142 gives
        // the bytes AB, and \x alone gives none.
        if (value.size() >= 2 && value[0] == '\\' && value[1] == 'x' && value.size() % 2 == 0) {
            bytes.clear();
            for (size_t i = 2; i + 1 < value.size(); i += 2)
                bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
        }
        return TCompress::DecompressText(bytes, false);
    } catch (const std::exception&) {
        // Where decompression throws, the value is shown as its bytes, so binary columns may also
        // hold data that was never compressed.
        return bytes;
    }
}

// A text on one line: line ends and other control bytes as escapes.
std::string OneLine(const std::string& text) {
    std::string out;
    // Unsigned, so that the bytes of UTF-8 characters are 128 and above and pass unchanged; as
    // negative values they would count as control bytes. A tab becomes \x09.
    for (const unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// Dates and times inside a text (a definition's stamps) written "{time}".
std::string WithoutTimes(const std::string& text) {
    // Matches a date with the year at either end and an optional time, so "2024-05-01 12:30:15.25"
    // becomes one {time}. A time without a date stays, while any digit groups of this shape, such
    // as 1-2-3, are replaced too. Static, so the expression is compiled once.
    static const std::regex stamp(R"(\d{1,4}[-/]\d{1,2}[-/]\d{1,4}([ T]\d{1,2}:\d{2}(:\d{2}(\.\d+)?)?)?)");
    return std::regex_replace(text, stamp, "{time}");
}

}  // namespace

std::vector<DumpedTable> DumpSchema(db::IDbConnection& admin, const std::string& kind,
                                    const std::string& schema) {
    // Any other kind is treated as MariaDB.
    const bool pg = kind == "postgre";
    // Both queries return the same seven columns in the same positions for the loop below.
    // MariaDB's column_type already includes the sizes, so empty texts fill the places of
    // precision and scale. The order by table name keeps a table's columns together, and
    // ordinal_position keeps them in table order.
    const std::string columns =
        pg ? "select c.table_name, c.column_name, c.data_type, c.character_maximum_length, "
             "c.numeric_precision, "
             "c.numeric_scale, c.is_nullable from information_schema.columns c join "
             "information_schema.tables t "
             "on t.table_schema = c.table_schema and t.table_name = c.table_name and t.table_type = 'BASE "
             "TABLE' "
             "where c.table_schema = " +
                 Quoted(schema) + " order by c.table_name, c.ordinal_position"
           : "select c.table_name, c.column_name, c.data_type, c.column_type, '', '', c.is_nullable from "
             "information_schema.columns c join information_schema.tables t on t.table_schema = "
             "c.table_schema "
             "and t.table_name = c.table_name and t.table_type = 'BASE TABLE' where c.table_schema = " +
                 Quoted(schema) + " order by c.table_name, c.ordinal_position";
    const auto r = admin.QueryDirect(columns);
    std::vector<DumpedTable> tables;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        auto text = [&](int c) { return r->IsNull(i, c) ? std::string() : std::string(r->Value(i, c)); };
        const std::string table = text(0);
        // A change of name starts a new table, which works only because the rows arrive grouped by
        // table.
        if (tables.empty() || tables.back().name != table) tables.push_back({table, {}, {}});
        DumpedColumn column;
        column.name = text(1);
        const std::string type = text(2);
        column.type = pg ? PgType(type, text(3), text(4), text(5)) : text(3);
        column.nullable = text(6) == "YES";
        // Tested on the catalogue's data type by substring, so that "timestamp without time zone"
        // and "datetime" both count.
        column.time = type.find("date") != std::string::npos || type.find("time") != std::string::npos;
        column.binary = type == "bytea" || type.find("blob") != std::string::npos ||
                        type.find("binary") != std::string::npos;
        tables.back().columns.push_back(column);
    }
    // The server sorts names by its collation; sorting again by bytes makes the order independent
    // of it.
    std::sort(tables.begin(), tables.end(),
              [](const DumpedTable& a, const DumpedTable& b) { return a.name < b.name; });
    for (DumpedTable& t : tables) {
        std::string list;
        // Naming the columns in catalogue order, rather than selecting *, ties each value's
        // position to t.columns.
        for (const DumpedColumn& c : t.columns) list += (list.empty() ? "" : ", ") + SqlName(kind, c.name);
        const auto rows = admin.QueryDirect("select " + list + " from " + schema + "." + t.name);
        for (int64_t i = 0; i < rows->RowCount(); ++i) {
            DumpedRow row;
            for (int c = 0; c < rows->ColumnCount(); ++c)
                row.push_back(rows->IsNull(i, c)
                                  ? std::nullopt
                                  : std::optional<std::string>(std::string(rows->Value(i, c))));
            t.rows.push_back(std::move(row));
        }
        // The select asks for no order, so without this sort two dumps of the same contents could
        // differ.
        std::sort(t.rows.begin(), t.rows.end(),
                  [](const DumpedRow& a, const DumpedRow& b) { return RowKey(a) < RowKey(b); });
    }
    return tables;
}

std::string DumpText(const std::vector<DumpedTable>& tables, const DumpMasks& masks) {
    std::string out;
    for (const DumpedTable& t : tables) {
        out += "table " + t.name + "\n";
        for (const DumpedColumn& c : t.columns)
            out += "  column " + c.name + " " + c.type + (c.nullable ? "" : " not null") + "\n";
        std::vector<std::string> lines;
        for (const DumpedRow& row : t.rows) {
            std::string line = "  row";
            for (size_t i = 0; i < row.size(); ++i) {
                line += " | ";
                if (!row[i])
                    line += "{null}";
                else if (t.columns[i].time)
                    line += "{time}";
                else {
                    // The order matters: a binary value is made readable first, so that stamps and
                    // masks can match inside a decompressed definition.
                    const std::string text =
                        Masked(WithoutTimes(t.columns[i].binary ? Readable(*row[i]) : *row[i]), masks);
                    // Measured after masking, so the length of a scratch name cannot decide
                    // between text and digest. Exactly 6000 bytes are still written out; a digest
                    // shows only that a value changed, not where.
                    line += text.size() > 6000 ? Digest(text) : OneLine(text);
                }
            }
            lines.push_back(line);
        }
        // Masked values can reorder rows: the lines are sorted as written.
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines) out += line + "\n";
    }
    return out;
}

std::vector<DumpedTable> NewRows(const std::vector<DumpedTable>& before,
                                 const std::vector<DumpedTable>& after) {
    // Points into `before`, which outlives this map.
    std::map<std::string, const DumpedTable*> old;
    for (const DumpedTable& t : before) old[t.name] = &t;
    std::vector<DumpedTable> added;
    for (const DumpedTable& t : after) {
        // Counts how often each row was there. It stays empty for a new table or a different
        // number of columns, and then every row of `after` counts as new.
        std::map<std::string, int> had;
        const auto it = old.find(t.name);
        // A table whose columns changed is compared by its rows as they read now.
        if (it != old.end() && it->second->columns.size() == t.columns.size())
            for (const DumpedRow& row : it->second->rows) ++had[RowKey(row)];
        DumpedTable fresh{t.name, t.columns, {}};
        for (const DumpedRow& row : t.rows) {
            // Each match uses up one earlier copy: a row held twice before and three times after
            // is reported once. A row not seen before is entered with zero and so is new.
            int& left = had[RowKey(row)];
            if (left > 0)
                --left;
            else
                fresh.rows.push_back(row);
        }
        if (!fresh.rows.empty()) added.push_back(std::move(fresh));
    }
    return added;
}

// The pointers lead into `after`, so the caller must keep that vector alive and unchanged while
// using them; a temporary must not be passed.
std::vector<const DumpedTable*> NewTables(const std::vector<DumpedTable>& before,
                                          const std::vector<DumpedTable>& after) {
    std::vector<const DumpedTable*> made;
    for (const DumpedTable& t : after)
        if (std::none_of(before.begin(), before.end(),
                         [&](const DumpedTable& b) { return b.name == t.name; }))
            made.push_back(&t);
    return made;
}

namespace {

// The tables with their dates and times written "{time}" and compressed values decompressed, so that a
// row written again in another second compares equal.
std::vector<DumpedTable> WithoutTimes(std::vector<DumpedTable> tables) {
    // Works on its own copy, since the tables are passed by value. Nulls stay null, and the rows
    // keep the order of their raw texts, which is enough for NewRows because it counts rows and
    // does not rely on their order.
    for (DumpedTable& t : tables)
        for (DumpedRow& row : t.rows)
            for (size_t i = 0; i < row.size(); ++i)
                if (row[i])
                    *row[i] = t.columns[i].time
                                  ? "{time}"
                                  : WithoutTimes(t.columns[i].binary ? Readable(*row[i]) : *row[i]);
    return tables;
}

}  // namespace

std::string DumpDifference(const std::vector<DumpedTable>& rawBefore,
                           const std::vector<DumpedTable>& rawAfter, const DumpMasks& masks) {
    // Done before any comparison; otherwise a row rewritten with a new stamp would appear both as
    // added and as gone.
    const std::vector<DumpedTable> before = WithoutTimes(rawBefore), after = WithoutTimes(rawAfter);
    // Leaves out the time and binary flags, which DumpSchema derives from the type.
    auto same = [](const DumpedColumn& a, const DumpedColumn& b) {
        return a.name == b.name && a.type == b.type && a.nullable == b.nullable;
    };
    std::vector<DumpedTable> shaped;
    for (const DumpedTable& t : after) {
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&](const DumpedTable& b) { return b.name == t.name; });
        // The form of std::equal with both ends also reports a different number of columns. The
        // tables are collected without rows, so that DumpText writes just their columns.
        if (old == before.end() ||
            !std::equal(t.columns.begin(), t.columns.end(), old->columns.begin(), old->columns.end(), same))
            shaped.push_back({t.name, t.columns, {}});
    }
    // Rows gone are the new rows with the two dumps exchanged. A table that was dropped therefore
    // shows through its rows in the last part, not among the tables made or changed.
    return "-- tables made or changed\n" + DumpText(shaped, masks) + "-- rows added\n" +
           DumpText(NewRows(before, after), masks) + "-- rows gone\n" +
           DumpText(NewRows(after, before), masks);
}

// Puts the name between the quotes as it is, so it must not contain the quote character itself.
std::string SqlName(const std::string& kind, const std::string& name) {
    return kind == "postgre" ? "\"" + name + "\"" : "`" + name + "`";
}

std::string SqlLiteral(const std::string& kind, const DumpedColumn& column,
                       const std::optional<std::string>& value) {
    if (!value) return "NULL";
    const bool pg = kind == "postgre";
    // Takes each char of the value as one raw byte: AB becomes '\x4142' for PostgreSQL and 0x4142
    // for MariaDB. An empty value needs its own form, since 0x without digits is no literal.
    if (column.binary) {
        // The bytes as hex: PostgreSQL's '\x...' input form, MariaDB's 0x... literal.
        if (value->empty()) return "''";
        static const char* const hex = "0123456789abcdef";
        std::string out = pg ? "'\\x" : "0x";
        for (const unsigned char c : *value) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        return pg ? out + "'" : out;
    }
    // With PostgreSQL's standard strings a backslash is an ordinary character, so doubling the
    // quotes is enough.
    if (pg) return Quoted(*value);
    // In MariaDB's default mode a backslash starts an escape, so it is doubled, and a zero byte is
    // written as \0: a\b'c becomes 'a\\b''c'.
    std::string out = "'";
    for (const char c : *value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "''";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace testsupport
