// The relational copies of form definitions on MariaDB.
#include "tests/definitions/StructInTableServerCases.h"

QO_STRUCTINTABLE_SERVER_CASES(StructInTableMariaDb, "mariadb", "mariadb")
