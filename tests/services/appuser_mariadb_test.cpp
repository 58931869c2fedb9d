// Sessions opened without a password on MariaDB.
#include "tests/services/AppUserServerCases.h"

QO_APP_USER_SERVER_CASES(AppUserMariaDb, "mariadb", "mariadb")
