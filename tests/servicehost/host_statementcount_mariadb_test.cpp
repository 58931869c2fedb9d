// The statements of a save through the service host on the mariadb test server.
#include "tests/servicehost/HostStatementCountServerCases.h"

QO_HOST_STATEMENT_COUNT_SERVER_CASES(ServiceHostStatementCountMariaDb, "mariadb", "mariadb")
