// Attachment and print tasks on PostgreSQL.
#include "tests/actions/PrintServerCases.h"

QO_PRINT_SERVER_CASES(PrintTasksPg, "pg", "postgre")
