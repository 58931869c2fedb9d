// Field choices, searches and the record id lookup through the service host on the mariadb test server.
#include "tests/servicehost/HostChoicesServerCases.h"

namespace {

TEST(ServiceHostChoicesMariaDb, ChoicesThroughTheHost) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostchoicestest::ChoicesThroughTheHost(s, "mariadb");
}

}  // namespace
