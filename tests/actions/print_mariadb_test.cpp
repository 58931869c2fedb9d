// Attachment and print tasks on MariaDB.
#include "tests/actions/PrintServerCases.h"

QO_PRINT_SERVER_CASES(PrintTasksMariaDb, "mariadb", "mariadb")
