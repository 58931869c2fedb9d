// Scheduled jobs of the action engine on MariaDB.
#include "tests/actions/JobsServerCases.h"

QO_JOBS_SERVER_CASES(ActionJobsMariaDb, "mariadb", "mariadb")
