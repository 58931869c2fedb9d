// Auto numbers, variables from SQL and the table functions of the formula language, on MariaDB.
#include "tests/formula/DbFunctionCases.h"

QO_DBFUNCTION_CASES(DbFunctionsMariaDb, "mariadb", "mariadb")
