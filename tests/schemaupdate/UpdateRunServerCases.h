#pragma once
// Every case of the update run and the catalogue's ensure form on a real server, from the headers of its
// parts. Included by update_pg_test.cpp and update_mariadb_test.cpp only.
#include "tests/schemaupdate/DefinitionServerCases.h"
#include "tests/schemaupdate/InterruptedStepServerCases.h"
#include "tests/schemaupdate/KilledDeploymentServerCases.h"
#include "tests/schemaupdate/LastStepServerCases.h"
#include "tests/schemaupdate/LateTableServerCases.h"
#include "tests/schemaupdate/LaterStepServerCases.h"
#include "tests/schemaupdate/SeededRunServerCases.h"
#include "tests/schemaupdate/StepServerCases.h"
#include "tests/schemaupdate/WholeRunServerCases.h"

// Every case of those headers as tests of `Suite` on one server, the interrupted steps as the parameterised
// suite Suite##InterruptedStep: each server's test file holds this one line.
#define QO_UPDATE_RUN_SERVER_CASES(Suite, server, kind)    \
    QO_WHOLE_RUN_SERVER_CASES(Suite, server, kind)         \
    QO_UPDATE_SERVER_CASES(Suite, server, kind)            \
    QO_DEFINITION_SERVER_CASES(Suite, server, kind)        \
    QO_STEP_SERVER_CASES(Suite, server, kind)              \
    QO_LATER_STEP_SERVER_CASES(Suite, server, kind)        \
    QO_SEEDED_RUN_SERVER_CASES(Suite, server, kind)        \
    QO_LATE_TABLE_SERVER_CASES(Suite, server, kind)        \
    QO_LAST_STEP_SERVER_CASES(Suite, server, kind)         \
    QO_KILLED_DEPLOYMENT_SERVER_CASES(Suite, server, kind) \
    QO_INTERRUPTED_STEP_SERVER_CASES(Suite##InterruptedStep, server, kind)
