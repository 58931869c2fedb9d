// The controller's web load on the postgre test server.
#include "tests/transactions/WebLoadServerCases.h"

QO_WEBLOAD_SERVER_CASES(WebLoadPg, "pg", "postgre")
