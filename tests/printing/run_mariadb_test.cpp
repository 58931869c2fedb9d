// The report run on MariaDB.
#include "tests/printing/RunServerCases.h"

QO_REPORT_RUN_SERVER_CASES(ReportRunMariaDb, "mariadb", "mariadb")
