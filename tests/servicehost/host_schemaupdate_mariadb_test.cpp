// qo_service update-schema on MariaDB.
#include "tests/servicehost/HostSchemaUpdateServerCases.h"

QO_HOST_SCHEMA_UPDATE_SERVER_CASES(ServiceHostSchemaUpdateMariaDb, "mariadb", "mariadb")
