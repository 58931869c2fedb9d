// The release imports of the import engine on PostgreSQL.
#include "tests/definitions/ImportDiffServerCases.h"

QO_IMPORTDIFF_SERVER_CASES(ImportDiffPg, "pg", "postgre")
