// The form runtime's whole-transaction walk, popup grid fills and fill tasks on the postgre test server.
#include "tests/transactions/FormRuntimeServerCases.h"

QO_FORMRUNTIME_SERVER_CASES(FormRuntimePg, "pg", "postgre")
