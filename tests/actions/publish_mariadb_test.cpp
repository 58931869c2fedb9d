// The publisher on MariaDB.
#include "tests/actions/PublishServerCases.h"

QO_PUBLISH_SERVER_CASES(PublishMariaDb, "mariadb", "mariadb")
