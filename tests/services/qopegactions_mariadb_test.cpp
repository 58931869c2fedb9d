// The task-action object on the mariadb test server.
#include "tests/services/QoPEGActionsServerCases.h"
#include "tests/services/QoPEGDecisionServerCases.h"
#include "tests/services/QoPEGForwardReturnServerCases.h"
#include "tests/services/QoPEGNextTasksServerCases.h"
#include "tests/services/QoPEGRoadServerCases.h"
#include "tests/services/QoPEGTaskRowsServerCases.h"

QO_QOPEG_ACTIONS_SERVER_CASES(QoPEGActionsMariaDb, "mariadb", "mariadb")
QO_QOPEG_TASK_ROWS_SERVER_CASES(QoPEGActionsMariaDb, "mariadb", "mariadb")
QO_QOPEG_NEXT_TASKS_SERVER_CASES(QoPEGActionsMariaDb, "mariadb", "mariadb")
QO_QOPEG_DECISION_SERVER_CASES(QoPEGActionsMariaDb, "mariadb", "mariadb")
QO_QOPEG_FORWARD_RETURN_SERVER_CASES(QoPEGActionsMariaDb, "mariadb", "mariadb")
QO_QOPEG_ROAD_SERVER_CASES(QoPEGActionsMariaDb, "mariadb", "mariadb")
