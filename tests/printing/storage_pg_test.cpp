// Report-template storage on PostgreSQL.
#include "tests/printing/StorageServerCases.h"

QO_REPORT_STORAGE_SERVER_CASES(ReportStoragePg, "pg", "postgre")
