// The workflow runtime's save step on the mariadb test server.
#include "tests/transactions/WorkflowRunCases.h"

QO_WORKFLOWRUN_SERVER_CASES(WorkflowRunMariaDb, "mariadb", "mariadb")
