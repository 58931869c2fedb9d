// The task-action object on the mariadb test server.
#include "tests/services/QoPEGServerCases.h"

QO_QOPEG_SERVER_CASES(QoPEGActionsMariaDb, "mariadb", "mariadb")
