// The transaction controller's save on the postgre test server.
#include "tests/transactions/DbCallServerCases.h"

QO_DBCALL_SERVER_CASES(DbCallPg, "pg", "postgre")
