// The fill-grid operations of the form service on the postgre test server.
#include "tests/services/FillGridOperationServerCases.h"

QO_FILL_GRID_OPERATION_SERVER_CASES(FillGridOperationsPg, "pg", "postgre")
