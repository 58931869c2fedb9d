// The controller's data packets on the mariadb test server.
#include "tests/transactions/PacketServerCases.h"

namespace {

TEST(PacketMariaDb, PacketsOfTheFourActions) {
    QO_REQUIRE_SERVER(s, "mariadb");
    packetservertest::PacketsOfTheFourActions(s, "mariadb");
}

}  // namespace
