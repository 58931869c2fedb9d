// A graceful stop of one of three service hosts behind nginx on the MariaDB test server.
#include "tests/servicehost/HostGracefulStopServerCases.h"

QO_HOST_GRACEFUL_STOP_CASES(ServiceHostGracefulStopMariaDb, "mariadb", "mariadb")
