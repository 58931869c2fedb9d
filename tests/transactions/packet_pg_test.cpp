// The controller's data packets on the postgre test server.
#include "tests/transactions/PacketServerCases.h"

namespace {

TEST(PacketPg, PacketsOfTheFourActions) {
    QO_REQUIRE_SERVER(s, "pg");
    packetservertest::PacketsOfTheFourActions(s, "postgre");
}

}  // namespace
