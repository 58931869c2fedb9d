// History, attachments, exchange files and memory-load variables through the service host on the postgre
// test server.
#include "tests/servicehost/HostHistoryServerCases.h"

QO_HOST_HISTORY_SERVER_CASES(ServiceHostHistoryMariaDb, "mariadb", "mariadb")
