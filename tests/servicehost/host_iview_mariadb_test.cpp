// The iview service through the service host on the MariaDB test server.
#include "tests/servicehost/HostIviewServerCases.h"

QO_HOST_IVIEW_CASES(ServiceHostIviewMariaDb, "mariadb", "mariadb")
