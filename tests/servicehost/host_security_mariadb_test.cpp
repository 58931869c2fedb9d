// What a user of the service host may read, on the mariadb test server.
#include "tests/servicehost/HostSecurityServerCases.h"

QO_HOST_SECURITY_SERVER_CASES(ServiceHostSecurityMariaDb, "mariadb", "mariadb")
