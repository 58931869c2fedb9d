// The iview query engine on PostgreSQL.
#include "tests/iviews/IviewRunServerCases.h"

QO_IVIEW_RUN_CASES(IviewRunPg, "pg", "postgre")
