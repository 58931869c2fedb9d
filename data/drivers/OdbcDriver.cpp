#include "data/drivers/DbDriver.h"
namespace db {
std::unique_ptr<IDbConnection> CreateOdbcConnection() {
    throw DbError("ODBC driver not built");
}
}  // namespace db
