// The script runner and the client-dataset import on MariaDB.
#include "tests/installer/ScriptServerCases.h"

QO_SCRIPT_SERVER_CASES(ScriptRunnerMariaDb, "mariadb", "mariadb")
