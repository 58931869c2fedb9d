// The road's service step through the service host on the mariadb test server.
#include "tests/servicehost/RoadServiceCases.h"

namespace {

TEST(RoadServiceMariaDb, ClientRoad) {
    QO_REQUIRE_SERVER(s, "mariadb");
    roadservicetest::ServiceRoad(s, "mariadb");
}

}  // namespace
