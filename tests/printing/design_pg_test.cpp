// Template generation on PostgreSQL.
#include "tests/printing/DesignServerCases.h"

QO_REPORT_DESIGN_SERVER_CASES(ReportDesignPg, "pg", "postgre")
