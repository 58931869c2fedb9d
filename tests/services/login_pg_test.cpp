// The password login on PostgreSQL.
#include "tests/services/LoginServerCases.h"

QO_LOGIN_SERVER_CASES(LoginPg, "pg", "postgre")
