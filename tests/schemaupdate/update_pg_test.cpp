// The update run and the catalogue's ensure form on a real server.
#include "tests/schemaupdate/DefinitionServerCases.h"
#include "tests/schemaupdate/InterruptedStepServerCases.h"
#include "tests/schemaupdate/LastStepServerCases.h"
#include "tests/schemaupdate/LateTableServerCases.h"
#include "tests/schemaupdate/LaterStepServerCases.h"
#include "tests/schemaupdate/SeededRunServerCases.h"
#include "tests/schemaupdate/StepServerCases.h"
#include "tests/schemaupdate/WholeRunServerCases.h"

QO_WHOLE_RUN_SERVER_CASES(UpdatePg, "pg", "postgre")
QO_UPDATE_SERVER_CASES(UpdatePg, "pg", "postgre")
QO_DEFINITION_SERVER_CASES(UpdatePg, "pg", "postgre")
QO_STEP_SERVER_CASES(UpdatePg, "pg", "postgre")
QO_LATER_STEP_SERVER_CASES(UpdatePg, "pg", "postgre")
QO_SEEDED_RUN_SERVER_CASES(UpdatePg, "pg", "postgre")
QO_LATE_TABLE_SERVER_CASES(UpdatePg, "pg", "postgre")
QO_LAST_STEP_SERVER_CASES(UpdatePg, "pg", "postgre")
QO_INTERRUPTED_STEP_SERVER_CASES(UpdatePgInterruptedStep, "pg", "postgre");
