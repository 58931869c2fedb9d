// The mobile login and mobile sessions on MariaDB.
#include "tests/services/MobileServerCases.h"

QO_MOBILE_SERVER_CASES(MobileMariaDb, "mariadb", "mariadb")
