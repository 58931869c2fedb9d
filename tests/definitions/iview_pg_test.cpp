// The iview writers, menu pages and flattened iview tables on PostgreSQL.
#include "tests/definitions/IviewServerCases.h"

QO_IVIEW_SERVER_CASES(IviewPg, "pg", "postgre")
