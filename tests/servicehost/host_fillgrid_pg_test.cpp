// The fill-grid operations through the service host on the postgre test server.
#include "tests/servicehost/HostFillGridServerCases.h"

QO_HOST_FILL_GRID_SERVER_CASES(ServiceHostFillGridPg, "pg", "postgre")
