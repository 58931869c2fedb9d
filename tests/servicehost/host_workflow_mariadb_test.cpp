// The approval workflow operations through the service host on the mariadb test server.
#include "tests/servicehost/HostWorkflowServerCases.h"

QO_HOST_WORKFLOW_SERVER_CASES(ServiceHostWorkflowMariaDb, "mariadb", "mariadb")
