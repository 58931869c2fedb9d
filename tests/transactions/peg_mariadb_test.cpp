// The process engine on the mariadb test server: task rows, status rows, the status table and timeline in
// the save's transaction, cancellation and queue messages.
#include "tests/transactions/PegServerCases.h"

QO_PEG_SERVER_CASES(PegMariaDb, "mariadb", "mariadb")
