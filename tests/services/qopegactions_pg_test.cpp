// The task-action object on the postgre test server.
#include "tests/services/QoPEGServerCases.h"

QO_QOPEG_SERVER_CASES(QoPEGActionsPg, "pg", "postgre")
