// The linked-transaction postings on the postgre test server.
#include "tests/transactions/ProvideLinkServerCases.h"

QO_PROVIDELINK_SERVER_CASES(ProvideLinkPg, "pg", "postgre")
