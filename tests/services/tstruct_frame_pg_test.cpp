// The form service frame on PostgreSQL.
#include "tests/services/TStructFrameServerCases.h"

QO_TSTRUCT_FRAME_SERVER_CASES(TStructFramePg, "pg", "postgre")
