// The workflow definitions on a real server.
#include "tests/transactions/WorkflowDefServerCases.h"

QO_WORKFLOWDEF_SERVER_CASES(WorkflowDefMariaDb, "mariadb", "mariadb")
