// The form load and save operations through the service host on the mariadb test server.
#include "tests/servicehost/HostFormSaveServerCases.h"

QO_HOST_FORM_SAVE_SERVER_CASES(ServiceHostFormSaveMariaDb, "mariadb", "mariadb")
