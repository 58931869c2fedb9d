// Session establishment on PostgreSQL.
#include "tests/services/SessionEstablishServerCases.h"

QO_SESSION_ESTABLISH_SERVER_CASES(EstablishPg, "pg", "postgre")
