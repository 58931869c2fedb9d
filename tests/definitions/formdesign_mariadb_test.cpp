// The form built from the designer views, read back and written, on MariaDB.
#include "tests/definitions/FormDesignServerCases.h"

QO_FORM_DESIGN_SERVER_CASES(FormDesignMariaDb, "mariadb", "mariadb")
