// The report run on PostgreSQL.
#include "tests/printing/RunServerCases.h"

QO_REPORT_RUN_SERVER_CASES(ReportRunPg, "pg", "postgre")
