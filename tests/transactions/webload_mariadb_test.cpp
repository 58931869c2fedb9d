// The controller's web load on the mariadb test server.
#include "tests/transactions/WebLoadServerCases.h"

QO_WEBLOAD_SERVER_CASES(WebLoadMariaDb, "mariadb", "mariadb")
