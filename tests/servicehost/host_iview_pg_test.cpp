// The iview service through the service host on the postgre test server.
#include "tests/servicehost/HostIviewServerCases.h"

namespace {

QO_HOST_IVIEW_CASES(ServiceHostIviewPg, "pg", "postgre")

}  // namespace
