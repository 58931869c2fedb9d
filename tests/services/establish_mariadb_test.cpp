// Session establishment on MariaDB.
#include "tests/services/SessionEstablishServerCases.h"

QO_SESSION_ESTABLISH_SERVER_CASES(EstablishMariaDb, "mariadb", "mariadb")
