// The field dependency analysis on MariaDB.
#include "tests/definitions/DependencyServerCases.h"

QO_DEPENDENCY_SERVER_CASES(DependenciesMariaDb, "mariadb", "mariadb")
