// The form service frame on MariaDB.
#include "tests/services/TStructFrameServerCases.h"

QO_TSTRUCT_FRAME_SERVER_CASES(TStructFrameMariaDb, "mariadb", "mariadb")
