#pragma once
// The platform's baseline schema: the tables, counters and seed rows of a fresh application schema, kept
// in tests/fixtures/baseline/platform-tables.json, rendered as SQL per database kind and made into
// scratch schemas (PostgreSQL, in one transaction) or databases (MariaDB) for tests, benchmarks and the
// demo.
//
//   Baseline()                         the inventory, read once from the fixture file
//   BaselineSql(kind, tables)          the create statements of the chosen tables, the counters and the
//                                      seed rows of those tables, for "postgre", "mariadb", "mysql",
//                                      "oracle" or "ms sql"; BaselineScript: the same as one text
//   CreateBaselineSchema(admin, name)  makes schema (PostgreSQL) or database (otherwise) `name` with them
//   DropBaselineSchema(admin, name)    removes it again
//   BaselineSchema                     a uniquely named one on a test server, dropped by its destructor
//
// Table names are lower case; a column is nullable unless the inventory says otherwise. A change that needs
// a platform table adds it to the inventory (and to the golden renderings in the same folder).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "tests/support/TestServers.h"

namespace testsupport {

struct BaselineColumn {
    std::string name;
    std::string
        type;  // "c" (width), "n" (width, scale), "int", "bigint", "date", "datetime", "text", "binary"
    int width = 0;
    int scale = 0;
    bool nullable = true;
};

struct BaselineTable {
    std::string name;
    std::vector<BaselineColumn> columns;
    std::vector<std::string> key;  // primary key columns; empty for none
    const BaselineColumn* Find(const std::string& column) const;
};

// A counter; each kind names it in its own way (connectnoseq on PostgreSQL, connectno on MariaDB).
struct BaselineSequence {
    std::vector<std::pair<std::string, std::string>> names;  // kind, name
    int64_t start = 1;
    int64_t min = 1;
    int64_t max = 0;
    bool cycle = false;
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
};

struct BaselineInventory {
    std::vector<BaselineTable> tables;
    std::vector<BaselineSequence> sequences;
    std::vector<BaselineSeedRow> seed;
    const BaselineTable* Find(const std::string& table) const;
};

// Which tables a schema gets: every table of the inventory (the default), only the named ones, or none.
// Counters are always made; seed rows go with their tables.
struct BaselineTables {
    bool all = true;
    std::vector<std::string> names;
    static BaselineTables All() { return {}; }
    static BaselineTables Only(std::vector<std::string> tables) { return {false, std::move(tables)}; }
    static BaselineTables None() { return {false, {}}; }
};

// Parses inventory text; throws platform::Exception on a malformed inventory.
BaselineInventory ParseBaselineInventory(const std::string& json);
// The inventory of tests/fixtures/baseline/platform-tables.json, parsed on first use.
const BaselineInventory& Baseline();

// The column's type in the dialect of `kind` ("varchar(15)", "numeric(16,0)", "longtext", ...).
std::string BaselineColumnType(const BaselineColumn& column, const std::string& kind);
// Statements (no trailing ";") creating the chosen tables, the counters and the seed rows; a non-empty
// `schema` qualifies every name with it. Throws for an unknown kind or table name.
std::vector<std::string> BaselineSql(const std::string& kind, const BaselineTables& tables = {},
                                     const std::string& schema = {},
                                     const BaselineInventory& inventory = Baseline());
// The same statements as one script, each followed by ";" and a line end (the golden files' form).
std::string BaselineScript(const std::string& kind, const BaselineTables& tables = {},
                           const BaselineInventory& inventory = Baseline());

// Makes schema `name` on a PostgreSQL connection (one transaction: all or nothing), or database `name` on
// any other; the connection's own search path or current database is left as it was. `name` must be an
// identifier.
void CreateBaselineSchema(db::IDbConnection& admin, const std::string& name,
                          const BaselineTables& tables = {});
void DropBaselineSchema(db::IDbConnection& admin, const std::string& name);

// A baseline schema ("postgre") or database ("mariadb", "mysql") with a unique name on the test server,
// made through an administrator connection of its own and dropped by the destructor.
class BaselineSchema {
public:
    BaselineSchema(const ServerSettings& server, const std::string& kind, const BaselineTables& tables = {},
                   const std::string& stem = "qot");
    ~BaselineSchema();
    BaselineSchema(const BaselineSchema&) = delete;
    BaselineSchema& operator=(const BaselineSchema&) = delete;

    const std::string& name() const { return name_; }
    const std::string& kind() const { return kind_; }
    db::IDbConnection& admin() { return *admin_; }

private:
    std::string kind_;
    std::string name_;
    std::unique_ptr<db::IDbConnection> admin_;
};

}  // namespace testsupport
