#pragma once
// The platform's baseline schema for tests: the catalogue of provider/SchemaCatalog.h (the tables,
// counters and seed rows of provider/catalog/platform-tables.json, compiled into the provider), rendered as
// SQL per database kind and made into scratch schemas (PostgreSQL, in one transaction) or databases
// (MariaDB) for tests, benchmarks and the demo.
//
//   Baseline()                         the catalogue (schemacatalog::PlatformTables())
//   BaselineSql(kind, tables)          see provider/SchemaCatalog.h; BaselineScript: the same as one text
//   CreateBaselineSchema(admin, name)  makes schema (PostgreSQL) or database (otherwise) `name` with them
//   DropBaselineSchema(admin, name)    removes it again
//   BaselineSchema                     a uniquely named one on a test server, dropped by its destructor
//
// A change that needs a platform table adds it to the catalogue (and to the golden renderings in
// tests/fixtures/baseline).
#include <memory>
#include <string>

#include "data/drivers/DbDriver.h"
#include "provider/SchemaCatalog.h"
#include "tests/support/TestServers.h"

namespace testsupport {

using schemacatalog::BaselineColumn;
using schemacatalog::BaselineColumnType;
using schemacatalog::BaselineInventory;
using schemacatalog::BaselineScript;
using schemacatalog::BaselineSeedRow;
using schemacatalog::BaselineSequence;
using schemacatalog::BaselineSql;
using schemacatalog::BaselineTable;
using schemacatalog::BaselineTables;
using schemacatalog::BaselineValue;
using schemacatalog::ParseBaselineInventory;

// The platform-table catalogue.
inline const BaselineInventory& Baseline() {
    return schemacatalog::PlatformTables();
}

// Makes schema `name` on a PostgreSQL connection (one transaction: all or nothing), or database `name` on
// any other; the connection's own search path or current database is left as it was. `name` must be an
// identifier.
void CreateBaselineSchema(db::IDbConnection& admin, const std::string& name,
                          const BaselineTables& tables = {});
void DropBaselineSchema(db::IDbConnection& admin, const std::string& name);

// A baseline schema ("postgre") or database ("mariadb", "mysql") with a unique name on the test server,
// made through an administrator connection of its own and dropped by the destructor. With a DBA's login in
// the settings, the DBA makes the empty schema (owned by the settings' user) or database (all its rights
// granted to that user), the user's own connection fills it and is the one admin() answers, and the DBA
// drops it.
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
    std::unique_ptr<db::IDbConnection> dba_;  // the DBA's connection, when the settings name one
};

}  // namespace testsupport
