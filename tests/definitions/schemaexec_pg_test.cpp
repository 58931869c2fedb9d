// The schema change executor on PostgreSQL.
#include "tests/definitions/SchemaExecServerCases.h"

QO_SCHEMA_EXEC_SERVER_CASES(SchemaExecPg, "pg", "postgre")
