// Push notifications and the mail-settings test on MariaDB.
#include "tests/actions/PushServerCases.h"

QO_PUSH_SERVER_CASES(PushMariaDb, "mariadb", "mariadb")
