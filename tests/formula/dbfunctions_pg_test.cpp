// Auto numbers, variables from SQL and the table functions of the formula language, on PostgreSQL.
#include "tests/formula/DbFunctionCases.h"

QO_DBFUNCTION_CASES(DbFunctionsPg, "pg", "postgre")
