// The update run and the catalogue's ensure form on the PostgreSQL test server.
#include "tests/schemaupdate/UpdateRunServerCases.h"

QO_UPDATE_RUN_SERVER_CASES(UpdatePg, "pg", "postgre");
