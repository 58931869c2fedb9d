// Fill grids of the form service on the mariadb test server.
#include "tests/services/FillGridServerCases.h"

QO_FILL_GRID_SERVER_CASES(FillGridMariaDb, "mariadb", "mariadb")
