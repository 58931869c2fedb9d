// The fill-grid operations of the form service on the mariadb test server.
#include "tests/services/FillGridOperationServerCases.h"

QO_FILL_GRID_OPERATION_SERVER_CASES(FillGridOperationsMariaDb, "mariadb", "mariadb")
