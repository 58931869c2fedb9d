// The baseline schema on PostgreSQL.
#include "tests/data/BaselineServerCases.h"

QO_BASELINE_SERVER_CASES(BaselinePg, "pg", "postgre")
