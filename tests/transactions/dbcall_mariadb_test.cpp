// The transaction controller's save on the mariadb test server.
#include "tests/transactions/DbCallServerCases.h"

QO_DBCALL_SERVER_CASES(DbCallMariaDb, "mariadb", "mariadb")
