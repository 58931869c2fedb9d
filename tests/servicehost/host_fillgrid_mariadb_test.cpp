// The fill-grid operations through the service host on the mariadb test server.
#include "tests/servicehost/HostFillGridServerCases.h"

namespace {

TEST(ServiceHostFillGridMariaDb, FillGridsThroughTheHost) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostfillgridtest::FillGridsThroughTheHost(s, "mariadb");
}

}  // namespace
