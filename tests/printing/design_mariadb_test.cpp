// Template generation on MariaDB.
#include "tests/printing/DesignServerCases.h"

QO_REPORT_DESIGN_SERVER_CASES(ReportDesignMariaDb, "mariadb", "mariadb")
