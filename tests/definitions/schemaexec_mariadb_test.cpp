// The schema change executor on MariaDB.
#include "tests/definitions/SchemaExecServerCases.h"

QO_SCHEMA_EXEC_SERVER_CASES(SchemaExecMariaDb, "mariadb", "mariadb")
