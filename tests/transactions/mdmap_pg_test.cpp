// Master-data maps and tree tables on the postgre test server.
#include "tests/transactions/MDMapServerCases.h"

namespace {

using namespace mdmapservertest;

TEST(MDMapPg, RandomTreeOperations) {
    QO_REQUIRE_SERVER(s, "pg");
    RandomTreeOperations(s, "postgre");
}

TEST(MDMapPg, StoreSavesWithMaps) {
    QO_REQUIRE_SERVER(s, "pg");
    StoreSavesWithMaps(s, "postgre");
}

}  // namespace
