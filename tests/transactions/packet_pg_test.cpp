// The controller's data packets on the postgre test server.
#include "tests/transactions/PacketServerCases.h"

QO_PACKET_SERVER_CASES(PacketPg, "pg", "postgre")
