// The service host as it is deployed, on the MariaDB test server.
#include "tests/servicehost/HostDeployedServerCases.h"

QO_HOST_DEPLOYED_CASES(ServiceHostDeployedMariaDb, "mariadb", "mariadb")
