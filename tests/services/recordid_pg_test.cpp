// Record ids through the form service's save, load and amend on the postgre test server.
#include "tests/services/RecordIdServerCases.h"

QO_RECORD_ID_SERVER_CASES(RecordIdsPg, "pg", "postgre")
