// Sessions connected through the connection pool on MariaDB.
#include "tests/data/ConnectionPoolServerCases.h"

QO_CONNECTION_POOL_SERVER_CASES(ConnectionPoolMariaDb, "mariadb", "mariadb")
