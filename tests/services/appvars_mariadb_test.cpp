// Application variables, groups and roles of a login on MariaDB.
#include "tests/services/AppVarsServerCases.h"

QO_APP_VARS_SERVER_CASES(AppVarsMariaDb, "mariadb", "mariadb")
