// The mobile login and mobile sessions on PostgreSQL.
#include "tests/services/MobileServerCases.h"

QO_MOBILE_SERVER_CASES(MobilePg, "pg", "postgre")
