// Report-template storage on MariaDB.
#include "tests/printing/StorageServerCases.h"

QO_REPORT_STORAGE_SERVER_CASES(ReportStorageMariaDb, "mariadb", "mariadb")
