// The list, search and export statements on the mariadb test server.
#include "tests/dataexchange/DataExchangeServerCases.h"

QO_DATAEXCHANGE_SERVER_CASES(DataExchangeMariaDb, "mariadb", "mariadb")
