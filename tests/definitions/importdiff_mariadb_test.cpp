// The release imports of the import engine on MariaDB.
#include "tests/definitions/ImportDiffServerCases.h"

QO_IMPORTDIFF_SERVER_CASES(ImportDiffMariaDb, "mariadb", "mariadb")
