// Post-save publishing on the mariadb test server: process messages, form notifications, automatic prints and
// the outbound data queue against the fake push-to-queue service.
#include "tests/transactions/PublishServerCases.h"

QO_TRANSACTIONS_PUBLISH_SERVER_CASES(PublishMariaDb, "mariadb", "mariadb")
