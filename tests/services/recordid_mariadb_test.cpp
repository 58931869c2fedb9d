// Record ids through the form service's save, load and amend on the mariadb test server.
#include "tests/services/RecordIdServerCases.h"

QO_RECORD_ID_SERVER_CASES(RecordIdsMariaDb, "mariadb", "mariadb")
