// The dependent field refresh and the grid row operations through the service host on the mariadb test
// server.
#include "tests/servicehost/HostDependentsServerCases.h"

QO_HOST_DEPENDENTS_SERVER_CASES(ServiceHostDependentsMariaDb, "mariadb", "mariadb")
