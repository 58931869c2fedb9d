// The acting side of the approval workflow on the MariaDB test server.
#include "tests/transactions/WorkflowActServerCases.h"

QO_WORKFLOWACT_SERVER_CASES(WorkflowActMariaDb, "mariadb", "mariadb")
