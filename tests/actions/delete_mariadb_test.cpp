// The definition delete services on MariaDB.
#include "tests/actions/DeleteServerCases.h"

QO_DELETE_SERVER_CASES(DefinitionDeleteMariaDb, "mariadb", "mariadb")
