// Gen-map reposts on PostgreSQL.
#include "tests/actions/RepostServerCases.h"

QO_REPOST_SERVER_CASES(RepostPg, "pg", "postgre")
