// The definition delete services on PostgreSQL.
#include "tests/actions/DeleteServerCases.h"

QO_DELETE_SERVER_CASES(DefinitionDeletePg, "pg", "postgre")
