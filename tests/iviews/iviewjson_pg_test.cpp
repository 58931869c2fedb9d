// The mobile and web JSON results of the iview query engine on PostgreSQL.
#include "tests/iviews/IviewJsonServerCases.h"

QO_IVIEW_JSON_CASES(IviewJsonPg, "pg", "postgre")
