// Scheduled jobs of the action engine on PostgreSQL.
#include "tests/actions/JobsServerCases.h"

QO_JOBS_SERVER_CASES(ActionJobsPg, "pg", "postgre")
