// Sessions opened without a password on PostgreSQL.
#include "tests/services/AppUserServerCases.h"

QO_APP_USER_SERVER_CASES(AppUserPg, "pg", "postgre")
