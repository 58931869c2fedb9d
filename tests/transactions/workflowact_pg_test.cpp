// The acting side of the approval workflow on the PostgreSQL test server.
#include "tests/transactions/WorkflowActServerCases.h"

QO_WORKFLOWACT_SERVER_CASES(WorkflowActPg, "pg", "postgre")
