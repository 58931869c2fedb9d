// The linked-transaction postings on the mariadb test server.
#include "tests/transactions/ProvideLinkServerCases.h"

QO_PROVIDELINK_SERVER_CASES(ProvideLinkMariaDb, "mariadb", "mariadb")
