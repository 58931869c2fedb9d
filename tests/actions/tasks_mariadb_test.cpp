// Action tasks on MariaDB.
#include "tests/actions/TasksServerCases.h"

QO_TASKS_SERVER_CASES(ActionTasksMariaDb, "mariadb", "mariadb")
