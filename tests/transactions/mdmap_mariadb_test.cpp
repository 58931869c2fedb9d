// Master-data maps and tree tables on the mariadb test server.
#include "tests/transactions/MDMapServerCases.h"

namespace {

using namespace mdmapservertest;

TEST(MDMapMariaDb, RandomTreeOperations) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RandomTreeOperations(s, "mariadb");
}

TEST(MDMapMariaDb, StoreSavesWithMaps) {
    QO_REQUIRE_SERVER(s, "mariadb");
    StoreSavesWithMaps(s, "mariadb");
}

}  // namespace
