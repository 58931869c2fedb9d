#pragma once
// The ensure form of a schema step on "postgre" and "mysql"/"mariadb": the statements that make the
// catalogue objects of a step exist in a live schema. A missing table is created with the columns the
// step makes (and its key when they include it); a table that exists gets the step's missing columns,
// its character and numeric columns widened where narrower, and its key when it has none; the step's
// unique keys, counters and seed rows are made when absent. Nothing is dropped or narrowed, so a second
// ensure issues nothing.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "provider/SchemaCatalog.h"

namespace db {
class IDbConnection;
}

namespace schemaensure {

// A column as the server describes it.
struct LiveColumn {
    std::string dataType;  // information_schema data_type, lower case
    long long length = 0;  // characters of a character column
    int precision = 0;     // digits of a numeric column
    int scale = 0;
};

// What a schema holds: tables (lower-case names) with their columns, tables with a primary key, counters,
// and the names of the unique keys and of the indexes (lower case).
struct LiveSchema {
    std::map<std::string, std::map<std::string, LiveColumn>> tables;
    std::set<std::string> keyed;
    std::set<std::string> sequences;
    std::set<std::string> uniques;
    std::set<std::string> indexes;
};

// Which catalogue objects to ensure.
using ObjectFilter = std::function<bool(const schemacatalog::BaselineMaker&)>;
// Objects tagged with the step (version, step).
ObjectFilter TaggedWith(const std::string& version, const std::string& step);

// Whether `chosen` picks any table, column, unique key, index, counter or seed row of the catalogue.
bool TagsAny(const schemacatalog::BaselineInventory& catalogue, const ObjectFilter& chosen);

// The statements for `kind` ("postgre", "mysql", "mariadb") that make the chosen objects of `catalogue`
// exist in `live`; `seedPresent` tells whether a seed row's row is there (rows of tables the statements
// create are not asked for). `tables` (non-empty) limits the tables considered, and leaves the counters out.
std::vector<std::string> EnsurePlan(
    const std::string& kind, const schemacatalog::BaselineInventory& catalogue, const ObjectFilter& chosen,
    const LiveSchema& live, const std::function<bool(const schemacatalog::BaselineSeedRow&)>& seedPresent,
    const std::set<std::string>& tables = {});

// The current schema (PostgreSQL) or database (MariaDB) of a connection.
LiveSchema ReadLiveSchema(db::IDbConnection& conn);
// True when the table holds the seed row's row: a row equal in the table's key columns the row names, or,
// when it names none, in the row's first value.
bool SeedRowPresent(db::IDbConnection& conn, const schemacatalog::BaselineInventory& catalogue,
                    const schemacatalog::BaselineSeedRow& row);

}  // namespace schemaensure
