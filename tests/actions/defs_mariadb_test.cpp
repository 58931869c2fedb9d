// The engine's definition services on MariaDB.
#include "tests/actions/DefsServerCases.h"

QO_DEFS_SERVER_CASES(DefinitionServicesMariaDb, "mariadb", "mariadb")
