// Must-load fields, DC refresh and load-and-save on the postgre test server.
#include "tests/services/MustLoadServerCases.h"

QO_MUST_LOAD_SERVER_CASES(MustLoadPg, "pg", "postgre")
