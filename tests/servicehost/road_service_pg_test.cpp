// The road's service step through the service host on the postgre test server.
#include "tests/servicehost/RoadServiceCases.h"

namespace {

TEST(RoadServicePg, ClientRoad) {
    QO_REQUIRE_SERVER(s, "pg");
    roadservicetest::ServiceRoad(s, "postgre");
}

}  // namespace
