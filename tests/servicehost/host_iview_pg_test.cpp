// The iview service through the service host on the postgre test server.
#include "tests/servicehost/HostIviewServerCases.h"

QO_HOST_IVIEW_CASES(ServiceHostIviewPg, "pg", "postgre")
