// Merged Word prints and print jobs on MariaDB.
#include "tests/printing/BulkJobServerCases.h"

QO_BULKJOB_SERVER_CASES(BulkJobsMariaDb, "mariadb", "mariadb")
