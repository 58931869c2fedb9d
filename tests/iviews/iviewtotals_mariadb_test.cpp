// Totals, parameters and pivot columns of the iview query engine on MariaDB.
#include "tests/iviews/IviewTotalsServerCases.h"

QO_IVIEW_TOTALS_CASES(IviewTotalsMariaDb, "mariadb", "mariadb")
