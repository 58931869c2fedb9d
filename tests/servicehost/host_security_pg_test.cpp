// What a user of the service host may read, on the postgre test server.
#include "tests/servicehost/HostSecurityServerCases.h"

QO_HOST_SECURITY_SERVER_CASES(ServiceHostSecurityPg, "pg", "postgre")
