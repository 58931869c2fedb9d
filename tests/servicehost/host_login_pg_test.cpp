// The service host on PostgreSQL.
#include "tests/servicehost/HostServerCases.h"

namespace {

TEST(ServiceHostPg, LoginCallAndLogout) {
    QO_REQUIRE_SERVER(s, "pg");
    hostservertest::LoginCallAndLogout(s, "postgre");
}

TEST(ServiceHostPg, LoginWithALongPageList) {
    QO_REQUIRE_SERVER(s, "pg");
    hostservertest::LoginWithALongPageList(s, "postgre");
}

TEST(ServiceHostPg, StopSignalWhileCallsRun) {
    QO_REQUIRE_SERVER(s, "pg");
    hostservertest::StopSignalWhileCallsRun(s, "postgre");
}

TEST(ServiceHostPg, EveryOperationRefusesWithoutAValidSession) {
    QO_REQUIRE_SERVER(s, "pg");
    hostservertest::EveryOperationRefusesWithoutAValidSession(s, "postgre");
}

}  // namespace
