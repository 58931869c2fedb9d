// The list, search and export statements on the postgre test server.
#include "tests/dataexchange/DataExchangeServerCases.h"

QO_DATAEXCHANGE_SERVER_CASES(DataExchangePg, "pg", "postgre")
