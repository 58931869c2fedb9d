// Gen-map reposts on MariaDB.
#include "tests/actions/RepostServerCases.h"

QO_REPOST_SERVER_CASES(RepostMariaDb, "mariadb", "mariadb")
