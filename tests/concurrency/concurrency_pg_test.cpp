// Saves of several sessions at once on the PostgreSQL test server.
#include "tests/concurrency/ConcurrencyCases.h"

QO_CONCURRENCY_SERVER_CASES(ConcurrencyPg, "pg", "postgre")
