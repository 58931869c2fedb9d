// Service calls on MariaDB.
#include "tests/services/SessionServerCases.h"

QO_SESSION_SERVER_CASES(SessionMariaDb, "mariadb", "mariadb")
