// The iview query engine on MariaDB.
#include "tests/iviews/IviewRunServerCases.h"

QO_IVIEW_RUN_CASES(IviewRunMariaDb, "mariadb", "mariadb")
