// The field dependency analysis on PostgreSQL.
#include "tests/definitions/DependencyServerCases.h"

QO_DEPENDENCY_SERVER_CASES(DependenciesPg, "pg", "postgre")
