// The scheduled report job on PostgreSQL.
#include "tests/actions/HtmlReportServerCases.h"

QO_HTMLREPORT_SERVER_CASES(HtmlReportPg, "pg", "postgre")
