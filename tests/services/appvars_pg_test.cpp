// Application variables, groups and roles of a login on PostgreSQL.
#include "tests/services/AppVarsServerCases.h"

QO_APP_VARS_SERVER_CASES(AppVarsPg, "pg", "postgre")
