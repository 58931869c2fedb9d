// The record store on the mariadb test server.
#include "tests/transactions/StoreServerCases.h"

QO_STORE_SERVER_CASES(StoreMariaDb, "mariadb", "mariadb")
