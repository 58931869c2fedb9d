#pragma once
// Database test set-up shared by the driver, dataset and session tests: connection parameters per server
// kind, the ODBC forms of both servers, a byte generator, and a fixture owning one scratch schema
// (PostgreSQL) or database (MariaDB) per test.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "tests/support/BaselineSchema.h"
#include "tests/support/TestServers.h"

namespace testsupport {

// Native PostgreSQL parameters; `schema` empty leaves the server's search path alone.
db::ConnectParams PgParams(const ServerSettings& s, const std::string& schema = {});
// Native MariaDB parameters on `database`, labelled `kind` ("mariadb" or "mysql").
db::ConnectParams MariaParams(const ServerSettings& s, const std::string& database,
                              const std::string& kind = "mariadb");
// The administrator's parameters of `kind` ("postgre" or "mariadb") on the server's own database.
db::ConnectParams AdminParams(const ServerSettings& s, const std::string& kind);

// PostgreSQL through the psqlODBC driver named in the connection string; a non-empty `schema` becomes the
// session's search path.
std::string OdbcPgConnectionString(const ServerSettings& s, const std::string& schema);
db::ConnectParams OdbcPgParams(const ServerSettings& s, const std::string& schema);
// MariaDB through the MariaDB ODBC driver library on `database`.
db::ConnectParams OdbcMariaParams(const ServerSettings& s, const std::string& database);

// `n` bytes covering every byte value, in an order that does not repeat every 256 bytes.
std::string AllBytes(size_t n);

// The values of a result, a text per row with the columns joined by "|" and a null written "<null>", as
// IsNull and Value read them; a cell that ValueIfNotNull reads otherwise is written "<differs>".
std::vector<std::string> RowTexts(const db::IDbResult& r);

// A fixture with one scratch schema ("pg") or database ("mariadb") made by an administrator connection
// from the baseline schema (every platform table unless `tables` says otherwise). OpenScratch skips the
// test without the server (fails under CI); afterwards `admin_` is null when the test must not go on.
// DropScratch removes the schema or database.
class ScratchDbTest : public ::testing::Test {
protected:
    void OpenScratch(const std::string& server, const BaselineTables& tables = BaselineTables::All());
    void DropScratch();

    ServerSettings server_;
    std::string scratch_;  // name of the schema or database
    std::unique_ptr<db::IDbConnection> admin_;
};

// A case's own change of definitions, properties, access rights or form tables, written past the
// provider: moves the definition stamp as their writers do, so that running service hosts read them
// again at their next call.
inline void MoveDefinitionStamp(db::IDbConnection& db) {
    db.ExecuteDirect("update qodefstamp set stamp = stamp + 1 where name = 'definitions'");
}

}  // namespace testsupport
