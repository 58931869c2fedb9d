// The road's print step on PostgreSQL.
#include "tests/printing/RoadPrintBed.h"

QO_ROAD_PRINT_CASES(RoadPrintPg, "pg", "postgre")
