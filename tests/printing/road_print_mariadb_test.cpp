// The road's print step on MariaDB.
#include "tests/printing/RoadPrintBed.h"

QO_ROAD_PRINT_CASES(RoadPrintMariaDb, "mariadb", "mariadb")
