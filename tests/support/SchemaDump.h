#pragma once
// What a schema (PostgreSQL) or database (MariaDB) holds, read back through an administrator connection:
// every table with its columns (as the server's catalogue describes them) and its rows as texts. Tests pin
// what a run leaves behind with DumpText; the release-install benchmark turns the difference of two dumps
// into the plain statements that would make it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/drivers/DbDriver.h"

namespace testsupport {

struct DumpedColumn {
    std::string name;
    std::string type;  // the column's type as its CREATE TABLE would name it ("varchar(20)", "numeric(16,0)")
    bool nullable = true;
    bool time = false;    // a date or time column
    bool binary = false;  // bytea / blob
};

using DumpedRow = std::vector<std::optional<std::string>>;

struct DumpedTable {
    std::string name;
    std::vector<DumpedColumn> columns;  // in the table's order
    std::vector<DumpedRow> rows;        // sorted by their texts
};

// Every table of `schema` by name, kind "postgre" or "mariadb".
std::vector<DumpedTable> DumpSchema(db::IDbConnection& admin, const std::string& kind,
                                    const std::string& schema);

// Texts that differ from run to run (a scratch schema's name, a temporary folder) and what is written for
// them, in this order.
using DumpMasks = std::vector<std::pair<std::string, std::string>>;

// The dump as lines, each table's columns then its rows (sorted); in a value each mask's text is written
// as its stand-in, dates and times (the values of date and time columns, stamps inside texts) "{time}",
// compressed definitions decompressed, line ends escaped, values over 6,000 characters as their length and
// a digest.
std::string DumpText(const std::vector<DumpedTable>& tables, const DumpMasks& masks);

// The rows of `after` that `before` does not hold (a multiset difference per table; a table `before`
// lacks brings all its rows), tables without new rows left out.
std::vector<DumpedTable> NewRows(const std::vector<DumpedTable>& before,
                                 const std::vector<DumpedTable>& after);

// The tables of `after` that `before` lacks.
std::vector<const DumpedTable*> NewTables(const std::vector<DumpedTable>& before,
                                          const std::vector<DumpedTable>& after);

// What `after` holds beyond `before`, as DumpText writes it: the tables made or whose columns changed (their
// columns), the rows added and the rows gone (a changed row is both; rows are compared with their dates and
// times written as stand-ins, so a row written again in another second is no change).
std::string DumpDifference(const std::vector<DumpedTable>& before, const std::vector<DumpedTable>& after,
                           const DumpMasks& masks);

// A column name quoted for `kind` (names the catalogue reads can be reserved words).
std::string SqlName(const std::string& kind, const std::string& name);

// A value as a literal of `kind` for an INSERT into `column`.
std::string SqlLiteral(const std::string& kind, const DumpedColumn& column,
                       const std::optional<std::string>& value);

}  // namespace testsupport
