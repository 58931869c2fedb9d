// Definitions kept by the service hosts, changed by an install, on the postgre test server.
#include "tests/servicehost/HostDefinitionStampServerCases.h"

QO_HOST_DEFINITION_STAMP_SERVER_CASES(ServiceHostDefinitionStampPg, "pg", "postgre")
