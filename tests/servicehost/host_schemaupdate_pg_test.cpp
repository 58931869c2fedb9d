// qo_service update-schema on PostgreSQL.
#include "tests/servicehost/HostSchemaUpdateServerCases.h"

QO_HOST_SCHEMA_UPDATE_SERVER_CASES(ServiceHostSchemaUpdatePg, "pg", "postgre")
