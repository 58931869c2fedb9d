// The approval workflow operations through the service host on the postgre test server.
#include "tests/servicehost/HostWorkflowServerCases.h"

QO_HOST_WORKFLOW_SERVER_CASES(ServiceHostWorkflowPg, "pg", "postgre")
