#include "data/drivers/DbDriver.h"
namespace db {
std::unique_ptr<IDbConnection> CreateMariaDbConnection() {
    throw DbError("MariaDB driver not built");
}
}  // namespace db
