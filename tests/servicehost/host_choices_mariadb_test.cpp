// Field choices, searches and the record id lookup through the service host on the mariadb test server.
#include "tests/servicehost/HostChoicesServerCases.h"

QO_HOST_CHOICES_SERVER_CASES(ServiceHostChoicesMariaDb, "mariadb", "mariadb")
