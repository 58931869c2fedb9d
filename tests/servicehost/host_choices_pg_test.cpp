// Field choices, searches and the record id lookup through the service host on the postgre test server.
#include "tests/servicehost/HostChoicesServerCases.h"

namespace {

TEST(ServiceHostChoicesPg, ChoicesThroughTheHost) {
    QO_REQUIRE_SERVER(s, "pg");
    hostchoicestest::ChoicesThroughTheHost(s, "postgre");
}

}  // namespace
