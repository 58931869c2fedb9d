// Push notifications and the mail-settings test on PostgreSQL.
#include "tests/actions/PushServerCases.h"

QO_PUSH_SERVER_CASES(PushPg, "pg", "postgre")
