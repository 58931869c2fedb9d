// Bills of materials and the planning run on MariaDB.
#include "tests/formula/BomServerCases.h"

QO_BOM_SERVER_CASES(BomMariaDb, "mariadb", "mariadb")
