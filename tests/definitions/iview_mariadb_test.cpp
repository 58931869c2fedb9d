// The iview writers, menu pages and flattened iview tables on MariaDB.
#include "tests/definitions/IviewServerCases.h"

QO_IVIEW_SERVER_CASES(IviewMariaDb, "mariadb", "mariadb")
