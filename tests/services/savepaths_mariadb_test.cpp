// The form service's save step on the mariadb test server.
#include "tests/services/SavePathsServerCases.h"

QO_SAVE_PATHS_SERVER_CASES(SavePathsMariaDb, "mariadb", "mariadb")
