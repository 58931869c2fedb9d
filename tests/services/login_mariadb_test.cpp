// The password login on MariaDB.
#include "tests/services/LoginServerCases.h"

QO_LOGIN_SERVER_CASES(LoginMariaDb, "mariadb", "mariadb")
