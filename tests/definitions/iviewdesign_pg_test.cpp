// Iviews built from the designer tables, on PostgreSQL.
#include "tests/definitions/IviewDesignServerCases.h"

QO_IVIEW_DESIGN_SERVER_CASES(IviewDesignPg, "pg", "postgre")
