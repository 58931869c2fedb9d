// The service host on PostgreSQL.
#include "tests/servicehost/HostServerCases.h"

QO_HOST_SERVER_CASES(ServiceHostPg, "pg", "postgre")
