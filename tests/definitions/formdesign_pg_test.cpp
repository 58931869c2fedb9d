// The form built from the designer views, read back and written, on PostgreSQL.
#include "tests/definitions/FormDesignServerCases.h"

QO_FORM_DESIGN_SERVER_CASES(FormDesignPg, "pg", "postgre")
