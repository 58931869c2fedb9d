// The formula functions that run SQL on the session, on MariaDB.
#include "tests/formula/SqlFunctionCases.h"

QO_SQL_FUNCTION_SERVER_CASES(SqlFunctionsMariaDb, "mariadb", "mariadb")
