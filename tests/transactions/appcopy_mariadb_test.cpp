// The controller's application-schema copy on the mariadb test server.
#include "tests/transactions/AppCopyServerCases.h"

QO_APPCOPY_SERVER_CASES(AppCopyMariaDb, "mariadb", "mariadb")
