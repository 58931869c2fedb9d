// The service host on MariaDB.
#include "tests/servicehost/HostServerCases.h"

QO_HOST_SERVER_CASES(ServiceHostMariaDb, "mariadb", "mariadb")
