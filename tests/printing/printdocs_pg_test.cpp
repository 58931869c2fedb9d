// The print dispatcher on PostgreSQL.
#include "tests/printing/PrintDocsServerCases.h"

QO_PRINT_DOCS_SERVER_CASES(PrintDocsPg, "pg", "postgre")
