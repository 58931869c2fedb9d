// The controller's application-schema copy on the postgre test server.
#include "tests/transactions/AppCopyServerCases.h"

QO_APPCOPY_SERVER_CASES(AppCopyPg, "pg", "postgre")
