// The form service's save step on the postgre test server.
#include "tests/services/SavePathsServerCases.h"

QO_SAVE_PATHS_SERVER_CASES(SavePathsPg, "pg", "postgre")
