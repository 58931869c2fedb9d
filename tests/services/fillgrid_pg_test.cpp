// Fill grids of the form service on the postgre test server.
#include "tests/services/FillGridServerCases.h"

QO_FILL_GRID_SERVER_CASES(FillGridPg, "pg", "postgre")
