#pragma once
// The metadata document of a schema's tables (columns, primary, unique and foreign keys): the catalogue
// queries per dialect that describe the tables, the reduction of catalogue type names to value type
// letters, and the reading of an incoming document, which comes from outside and is checked before any of
// it reaches DDL.
#include <string>
#include <unordered_map>
#include <vector>

class TXDS;

namespace metasql {

// The dialect whose catalogue texts serve `kind`: "mariadb" takes the "mysql" ones.
std::string Dialect(const std::string& kind);

// Each name of the comma list lower-cased as a quoted literal, joined by commas (blanks stay).
std::string QuotedTableList(const std::string& list);

// The column catalogue query; L is the dialect's lower-case function. On "oracle" and "ms sql" it binds
// the schema as parameter 0 (pschema); on "mysql" and "postgre" it reads the session's own schema.
std::string ColumnQuery(const std::string& kind, const std::string& L, const std::string& list);
bool ColumnQueryBindsSchema(const std::string& kind);
// The key-constraint catalogue query; `schema` (used by "oracle" and "ms sql") is lower-cased and quoted.
std::string ConstraintQuery(const std::string& kind, const std::string& L, const std::string& list,
                            const std::string& schema);

// The value type letter ("c", "n", "d", "t", "i") of a catalogue type name on `kind`.
std::string GetMetaDataType(const std::string& kind, const std::string& typeName);
// An incoming default rewritten for the target `kind`.
std::string GetDefaultValue(const std::string& kind, const std::string& value);
// The constraint type letter of a catalogue constraint type ("P", "PRIMARY KEY", "p", "R", ...).
std::string ConstraintLetter(const std::string& catalogueType);
// The catalogue type a constraint letter has on `kind` ("p" is "primary key" on MySQL and MS SQL).
std::string TargetConstraintType(const std::string& kind, const std::string& letter);
// A column list without one pair of surrounding braces.
std::string StripBraces(const std::string& columns);

// ---- checks of incoming names and values
// A comma list whose items, blanks around them aside, are identifiers (empty items allowed).
bool IsNameList(const std::string& list);
// A default without ";", "--" or "/*" outside single-quoted text, and with its quotes closed; also once
// its "::character varying" casts are dropped.
bool IsSafeDefault(const std::string& value);

// ---- rows of a schema's catalogue, as the two queries give them
struct CatalogColumn {
    std::string table, column, type, size, precision, scale, nullable, defaultValue;
};

struct CatalogConstraint {
    std::string name, type, table, columns, foreignTable, foreignColumns;
};

// Rows looked up by table and column without regard to letter case ("_" and "%" are plain letters).
struct Catalog {
    std::vector<CatalogColumn> columns;
    std::vector<CatalogConstraint> constraints;

    // Builds the lookups; call once after the rows are in.
    void Index();
    // Row numbers of a table's columns and constraints, in row order.
    const std::vector<size_t>& ColumnsOf(const std::string& table) const;
    const std::vector<size_t>& ConstraintsOf(const std::string& table) const;
    // The first row of a column; null when there is none.
    const CatalogColumn* Column(const std::string& table, const std::string& column) const;

private:
    std::unordered_map<std::string, std::vector<size_t>> columnsOf_, constraintsOf_;
    std::unordered_map<std::string, size_t> column_;
};

// Every row of the two open catalogue datasets (either may be null or closed), indexed.
Catalog ReadCatalog(TXDS* columns, TXDS* constraints);

// ---- the incoming document
struct MetaColumn {
    std::string name, type, size, precision, scale, defaultValue, nullable;
    bool hasDefault = false;
};

struct MetaConstraint {
    std::string name, type, table, columns, rtable, rcolumns;
};

struct MetaTable {
    std::string name;
    std::vector<MetaColumn> columns;
    bool hasConstraints = false;  // a "constraints" element with constraints="t"
    std::vector<MetaConstraint> constraints;
    // Why the table is left alone: one text per refused name or value; empty when it is applied.
    std::vector<std::string> refused;
};

// The tables of a document in document order. The root's tag is not examined; a child tagged
// "constraints" whose attribute "constraints" is "t" holds the table's keys, any other child is a column.
// Malformed XML raises the XML library's message, a document without element "No data available to
// process.".
std::vector<MetaTable> ReadMetadataDocument(const std::string& xml);

}  // namespace metasql
