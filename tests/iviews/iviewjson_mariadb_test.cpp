// The mobile and web JSON results of the iview query engine on MariaDB.
#include "tests/iviews/IviewJsonServerCases.h"

QO_IVIEW_JSON_CASES(IviewJsonMariaDb, "mariadb", "mariadb")
