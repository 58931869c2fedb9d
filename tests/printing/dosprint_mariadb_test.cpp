// Text print forms through the dispatcher on MariaDB.
#include "tests/printing/DosPrintServerCases.h"

QO_DOS_PRINT_SERVER_CASES(DosPrintMariaDb, "mariadb", "mariadb")
