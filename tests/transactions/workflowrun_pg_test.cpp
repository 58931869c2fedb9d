// The workflow runtime's save step on the postgre test server.
#include "tests/transactions/WorkflowRunCases.h"

QO_WORKFLOWRUN_SERVER_CASES(WorkflowRunPg, "pg", "postgre")
