// The print dispatcher on MariaDB.
#include "tests/printing/PrintDocsServerCases.h"

QO_PRINT_DOCS_SERVER_CASES(PrintDocsMariaDb, "mariadb", "mariadb")
