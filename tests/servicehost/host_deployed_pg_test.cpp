// The service host as it is deployed, on the PostgreSQL test server.
#include "tests/servicehost/HostDeployedServerCases.h"

QO_HOST_DEPLOYED_CASES(ServiceHostDeployedPg, "pg", "postgre")
