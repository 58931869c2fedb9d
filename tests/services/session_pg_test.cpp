// Service calls on PostgreSQL.
#include "tests/services/SessionServerCases.h"

QO_SESSION_SERVER_CASES(SessionPg, "pg", "postgre")
