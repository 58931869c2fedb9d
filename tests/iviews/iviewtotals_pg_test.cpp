// Totals, parameters and pivot columns of the iview query engine on PostgreSQL.
#include "tests/iviews/IviewTotalsServerCases.h"

QO_IVIEW_TOTALS_CASES(IviewTotalsPg, "pg", "postgre")
