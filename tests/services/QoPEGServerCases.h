#pragma once
// Every case of the task-action object on a real server, from the headers of its parts: the actions
// themselves, the task rows, the next tasks, decisions, forwards and returns, and the whole road. Included
// by qopegactions_pg_test.cpp and qopegactions_mariadb_test.cpp only.
#include "tests/services/QoPEGActionsServerCases.h"
#include "tests/services/QoPEGDecisionServerCases.h"
#include "tests/services/QoPEGForwardReturnServerCases.h"
#include "tests/services/QoPEGNextTasksServerCases.h"
#include "tests/services/QoPEGRoadServerCases.h"
#include "tests/services/QoPEGTaskRowsServerCases.h"

// Every case of those headers as tests of `Suite` on one server: each server's test file holds this one line.
#define QO_QOPEG_SERVER_CASES(Suite, server, kind)            \
    QO_QOPEG_ACTIONS_SERVER_CASES(Suite, server, kind)        \
    QO_QOPEG_TASK_ROWS_SERVER_CASES(Suite, server, kind)      \
    QO_QOPEG_NEXT_TASKS_SERVER_CASES(Suite, server, kind)     \
    QO_QOPEG_DECISION_SERVER_CASES(Suite, server, kind)       \
    QO_QOPEG_FORWARD_RETURN_SERVER_CASES(Suite, server, kind) \
    QO_QOPEG_ROAD_SERVER_CASES(Suite, server, kind)
