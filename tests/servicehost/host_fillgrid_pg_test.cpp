// The fill-grid operations through the service host on the postgre test server.
#include "tests/servicehost/HostFillGridServerCases.h"

namespace {

TEST(ServiceHostFillGridPg, FillGridsThroughTheHost) {
    QO_REQUIRE_SERVER(s, "pg");
    hostfillgridtest::FillGridsThroughTheHost(s, "postgre");
}

}  // namespace
