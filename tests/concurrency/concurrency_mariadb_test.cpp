// Saves of several sessions at once on the MariaDB test server.
#include "tests/concurrency/ConcurrencyCases.h"

QO_CONCURRENCY_SERVER_CASES(ConcurrencyMariaDb, "mariadb", "mariadb")
