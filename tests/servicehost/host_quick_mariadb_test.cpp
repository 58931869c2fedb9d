// The quick paths of the form service through the service host on the mariadb test server.
#include "tests/servicehost/HostQuickServerCases.h"

QO_HOST_QUICK_SERVER_CASES(ServiceHostQuickMariaDb, "mariadb", "mariadb")
