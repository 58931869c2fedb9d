// The service host on MariaDB.
#include "tests/servicehost/HostServerCases.h"

namespace {

TEST(ServiceHostMariaDb, LoginCallAndLogout) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostservertest::LoginCallAndLogout(s, "mariadb");
}

TEST(ServiceHostMariaDb, LoginWithALongPageList) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostservertest::LoginWithALongPageList(s, "mariadb");
}

TEST(ServiceHostMariaDb, StopSignalWhileCallsRun) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostservertest::StopSignalWhileCallsRun(s, "mariadb");
}

TEST(ServiceHostMariaDb, EveryOperationRefusesWithoutAValidSession) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostservertest::EveryOperationRefusesWithoutAValidSession(s, "mariadb");
}

}  // namespace
