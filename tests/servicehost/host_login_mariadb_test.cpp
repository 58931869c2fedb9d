// The service host on MariaDB.
#include "tests/servicehost/HostServerCases.h"

namespace {

TEST(ServiceHostMariaDb, LoginCallAndLogout) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostservertest::LoginCallAndLogout(s, "mariadb");
}

}  // namespace
