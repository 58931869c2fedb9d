// Master-data maps and tree tables on the mariadb test server.
#include "tests/transactions/MDMapServerCases.h"

QO_MDMAP_SERVER_CASES(MDMapMariaDb, "mariadb", "mariadb")
