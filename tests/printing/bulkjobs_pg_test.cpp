// Merged Word prints and print jobs on PostgreSQL.
#include "tests/printing/BulkJobServerCases.h"

QO_BULKJOB_SERVER_CASES(BulkJobsPg, "pg", "postgre")
