// The baseline schema on MariaDB.
#include "tests/data/BaselineServerCases.h"

QO_BASELINE_SERVER_CASES(BaselineMariaDb, "mariadb", "mariadb")
