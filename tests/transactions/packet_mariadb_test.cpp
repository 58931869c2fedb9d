// The controller's data packets on the mariadb test server.
#include "tests/transactions/PacketServerCases.h"

QO_PACKET_SERVER_CASES(PacketMariaDb, "mariadb", "mariadb")
