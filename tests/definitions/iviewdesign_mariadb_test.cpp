// Iviews built from the designer tables, on MariaDB.
#include "tests/definitions/IviewDesignServerCases.h"

QO_IVIEW_DESIGN_SERVER_CASES(IviewDesignMariaDb, "mariadb", "mariadb")
