// Action tasks on PostgreSQL.
#include "tests/actions/TasksServerCases.h"

QO_TASKS_SERVER_CASES(ActionTasksPg, "pg", "postgre")
