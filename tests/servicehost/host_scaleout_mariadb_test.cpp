// Three service hosts behind nginx on the MariaDB test server.
#include "tests/servicehost/HostScaleOutServerCases.h"

QO_HOST_SCALE_OUT_CASES(ServiceHostScaleOutMariaDb, "mariadb", "mariadb")
