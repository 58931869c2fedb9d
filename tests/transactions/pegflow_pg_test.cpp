// The process engine's flow on the postgre test server: process start and groups, the process set's command
// rows and sub-tasks, the process state of a loaded record, amendments and many saves through one store.
#include "tests/transactions/PegFlowServerCases.h"

QO_PEGFLOW_SERVER_CASES(PegFlowPg, "pg", "postgre")
