// The delete and cancel operation through the service host on the mariadb test server.
#include "tests/servicehost/HostFormDeleteServerCases.h"

QO_HOST_FORM_DELETE_SERVER_CASES(ServiceHostFormDeleteMariaDb, "mariadb", "mariadb")
