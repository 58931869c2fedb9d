// The record store on the postgre test server.
#include "tests/transactions/StoreServerCases.h"

QO_STORE_SERVER_CASES(StorePg, "pg", "postgre")
