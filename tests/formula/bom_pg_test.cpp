// Bills of materials and the planning run on PostgreSQL.
#include "tests/formula/BomServerCases.h"

QO_BOM_SERVER_CASES(BomPg, "pg", "postgre")
