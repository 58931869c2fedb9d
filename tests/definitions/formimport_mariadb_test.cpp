// The import engine on MariaDB.
#include "tests/definitions/FormImportServerCases.h"

QO_FORM_IMPORT_SERVER_CASES(FormImportMariaDb, "mariadb", "mariadb")
