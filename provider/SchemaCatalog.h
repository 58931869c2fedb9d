#pragma once
// The platform-table catalogue: every platform table with its columns and key, the counters and the seed
// rows, as provider/catalog/platform-tables.json holds them (compiled into the program). Each table,
// column, counter and seed row names its maker: the schema step that makes it ("since": [version, step])
// or the release ("made": "release": release scripts, definition imports and the subsystems' own code).
// The schema updater makes and completes schemas from it; tests, benchmarks and the demo make theirs.
//
//   PlatformTables()               the compiled-in catalogue, parsed on first use
//   ParseBaselineInventory(json)   a catalogue from text (throws platform::Exception when malformed)
//   BaselineColumnType(c, kind)    a column's type in the dialect of a database kind
//   BaselineCreateTable(...)       the create statement of a table, or of some of its columns
//   BaselineCreateIndex(...)       the create statement of one of a table's indexes; BaselineIndexMade:
//                                  whether a kind gets it
//   BaselineSql(kind, tables)      the create statements of the chosen tables, the counters and their seed
//                                  rows; BaselineScript: the same as one text
//
// Table names are lower case; a column is nullable unless the catalogue says otherwise. A change that needs
// a platform table or column adds it here, tagged with its maker.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace schemacatalog {

// Who makes an object: a schema step of the version list, or the release (empty version and step).
struct BaselineMaker {
    std::string version;
    std::string step;
    bool Release() const { return step.empty(); }
    bool Is(const std::string& v, const std::string& s) const { return version == v && step == s; }
};

struct BaselineColumn {
    std::string name;
    std::string
        type;  // "c" (width), "n" (width, scale), "int", "bigint", "date", "datetime", "text", "binary"
    int width = 0;
    int scale = 0;
    bool nullable = true;
    // A key the server numbers (identity on PostgreSQL, Oracle and MS SQL, AUTO_INCREMENT on MySQL, where a
    // unique key of the table or its one-column primary key must hold it); "int" or "bigint" only.
    bool generated = false;
    // The value a row gets when an insert names no value: empty for none, "current_timestamp" for the time
    // of the insert, else a text (letters, digits, blanks, "_", ".", "-").
    std::string defaultValue = {};
    // A column that refers to a key column of an earlier table (refTable empty: none); `cascade`: deleting
    // the row referred to deletes the referring rows.
    std::string refTable = {}, refColumn = {};
    bool cascade = false;
    BaselineMaker maker = {};  // the table's unless the column names its own
};

// A unique key of a table: made with the table when its columns are, or added to it by its own step.
struct BaselineUnique {
    std::string name;  // unique in a schema
    std::vector<std::string> columns;
    BaselineMaker maker = {};  // the table's unless the key names its own
};

// A secondary index of a table: made with the table, or added to it by its own step. A column written
// "lower(name)" in the catalogue is indexed by its lower-case form, for look-ups that compare lower(name);
// such an index is made only where the server indexes expressions (PostgreSQL, Oracle). On MySQL, MariaDB
// and MS SQL a plain index of the same columns serves the look-ups that compare the columns themselves
// (under a case-insensitive collation).
struct BaselineIndex {
    std::string name;  // unique in a schema
    std::vector<std::string> columns;
    BaselineMaker maker = {};        // the table's unless the index names its own
    std::vector<bool> lowered = {};  // per column: indexed as lower(column); empty for none
    bool Lowered() const;
};

struct BaselineTable {
    std::string name;
    std::vector<BaselineColumn> columns;
    std::vector<std::string> key;  // primary key columns; empty for none
    std::vector<BaselineIndex> indexes;
    std::vector<BaselineUnique> uniques;
    BaselineMaker maker = {};
    const BaselineColumn* Find(const std::string& column) const;
};

// A counter; each kind names it in its own way (connectnoseq on PostgreSQL, connectno on MariaDB).
struct BaselineSequence {
    std::vector<std::pair<std::string, std::string>> names;  // kind, name
    int64_t start = 1;
    int64_t min = 1;
    int64_t max = 0;
    bool cycle = false;
    BaselineMaker maker = {};
    // The name for `kind` ("mysql" takes the "mariadb" name when it has none of its own); throws without one.
    const std::string& NameFor(const std::string& kind) const;
};

struct BaselineValue {
    std::string column;
    std::string text;
    bool number = false;  // written bare, not quoted
};

struct BaselineSeedRow {
    std::string table;
    std::vector<BaselineValue> values;
    BaselineMaker maker = {};  // the table's unless the row names its own
};

struct BaselineInventory {
    std::vector<BaselineTable> tables;
    std::vector<BaselineSequence> sequences;
    std::vector<BaselineSeedRow> seed;
    const BaselineTable* Find(const std::string& table) const;
};

// Which tables a schema gets: every table of the catalogue (the default), only the named ones, or none.
// Counters are always made; seed rows go with their tables.
struct BaselineTables {
    bool all = true;
    std::vector<std::string> names;
    static BaselineTables All() { return {}; }
    static BaselineTables Only(std::vector<std::string> tables) { return {false, std::move(tables)}; }
    static BaselineTables None() { return {false, {}}; }
};

// Parses catalogue text; throws platform::Exception on a malformed catalogue.
BaselineInventory ParseBaselineInventory(const std::string& json);
// The text of provider/catalog/platform-tables.json as compiled into the program.
const std::string& PlatformTablesText();
// The compiled-in catalogue, parsed on first use.
const BaselineInventory& PlatformTables();

// The dialect whose type names a kind uses ("postgre", "mysql" for "mysql" and "mariadb", "oracle",
// "ms sql"); throws for any other kind.
std::string CatalogDialect(const std::string& kind);
// The column's type in the dialect of `kind` ("varchar(15)", "numeric(16,0)", "longtext", ...).
std::string BaselineColumnType(const BaselineColumn& column, const std::string& kind);
// The column's name as the dialect writes it (a reserved word quoted), its type and " not null" when so.
std::string BaselineColumnDefinition(const BaselineColumn& column, const std::string& kind);
// "create table" for `table` with the given columns (in the table's order), its key when `withKey`, and
// the unique keys whose columns are all among them (those `unique` chooses, when set); `schema`
// (non-empty) qualifies the table name.
std::string BaselineCreateTable(const std::string& kind, const BaselineTable& table,
                                const std::vector<const BaselineColumn*>& columns, bool withKey,
                                const std::string& schema = {},
                                const std::function<bool(const BaselineUnique&)>& unique = nullptr);
// "alter table ... add constraint" of one of the table's unique keys.
std::string BaselineAddUnique(const BaselineTable& table, const BaselineUnique& unique,
                              const std::string& schema = {});
// Whether `kind` gets the index (one over lower() columns only where the server indexes expressions).
bool BaselineIndexMade(const std::string& kind, const BaselineIndex& index);
// "create index" of one of the table's indexes.
std::string BaselineCreateIndex(const BaselineTable& table, const BaselineIndex& index,
                                const std::string& schema = {});
// The create statement of a counter and the insert of a seed row.
std::string BaselineCreateSequence(const std::string& kind, const BaselineSequence& sequence,
                                   const std::string& schema = {});
std::string BaselineInsertSeed(const BaselineSeedRow& row, const std::string& schema = {});
// Statements (no trailing ";") creating the chosen tables with their indexes, the counters and the seed rows;
// a non-empty `schema` qualifies every name with it. Throws for an unknown kind or table name.
std::vector<std::string> BaselineSql(const std::string& kind, const BaselineTables& tables = {},
                                     const std::string& schema = {},
                                     const BaselineInventory& inventory = PlatformTables());
// The same statements as one script, each followed by ";" and a line end (the golden files' form).
std::string BaselineScript(const std::string& kind, const BaselineTables& tables = {},
                           const BaselineInventory& inventory = PlatformTables());

}  // namespace schemacatalog
