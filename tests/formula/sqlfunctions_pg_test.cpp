// The formula functions that run SQL on the session, on PostgreSQL.
#include "tests/formula/SqlFunctionCases.h"

QO_SQL_FUNCTION_SERVER_CASES(SqlFunctionsPg, "pg", "postgre")
