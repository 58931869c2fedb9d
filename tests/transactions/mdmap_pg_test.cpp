// Master-data maps and tree tables on the postgre test server.
#include "tests/transactions/MDMapServerCases.h"

QO_MDMAP_SERVER_CASES(MDMapPg, "pg", "postgre")
