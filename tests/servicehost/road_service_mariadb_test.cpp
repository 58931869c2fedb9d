// The road's service step through the service host on the mariadb test server.
#include "tests/servicehost/RoadServiceCases.h"

QO_ROAD_SERVICE_SERVER_CASES(RoadServiceMariaDb, "mariadb", "mariadb")
