// Text print forms through the dispatcher on PostgreSQL.
#include "tests/printing/DosPrintServerCases.h"

QO_DOS_PRINT_SERVER_CASES(DosPrintPg, "pg", "postgre")
