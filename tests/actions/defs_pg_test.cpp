// The engine's definition services on PostgreSQL.
#include "tests/actions/DefsServerCases.h"

QO_DEFS_SERVER_CASES(DefinitionServicesPg, "pg", "postgre")
