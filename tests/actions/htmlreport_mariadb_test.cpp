// The scheduled report job on MariaDB.
#include "tests/actions/HtmlReportServerCases.h"

QO_HTMLREPORT_SERVER_CASES(HtmlReportMariaDb, "mariadb", "mariadb")
