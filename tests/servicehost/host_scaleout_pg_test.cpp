// Three service hosts behind nginx on the PostgreSQL test server.
#include "tests/servicehost/HostScaleOutServerCases.h"

QO_HOST_SCALE_OUT_CASES(ServiceHostScaleOutPg, "pg", "postgre")
