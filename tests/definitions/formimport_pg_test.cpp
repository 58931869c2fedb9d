// The import engine on PostgreSQL.
#include "tests/definitions/FormImportServerCases.h"

QO_FORM_IMPORT_SERVER_CASES(FormImportPg, "pg", "postgre")
