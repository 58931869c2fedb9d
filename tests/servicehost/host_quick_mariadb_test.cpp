// The quick paths of the form service through the service host on the mariadb test server.
#include "tests/servicehost/HostQuickServerCases.h"

namespace {

TEST(ServiceHostQuickMariadb, Dependents) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostquicktest::QuickDependents(s, "mariadb");
}

TEST(ServiceHostQuickMariadb, Loads) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostquicktest::QuickLoads(s, "mariadb");
}

TEST(ServiceHostQuickMariadb, Checks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostquicktest::QuickChecks(s, "mariadb");
}

TEST(ServiceHostQuickMariadb, SalesOrder) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostquicktest::SalesOrder(s, "mariadb");
}

}  // namespace
