// The quick paths of the form service through the service host on the postgre test server.
#include "tests/servicehost/HostQuickServerCases.h"

namespace {

TEST(ServiceHostQuickPg, Dependents) {
    QO_REQUIRE_SERVER(s, "pg");
    hostquicktest::QuickDependents(s, "postgre");
}

TEST(ServiceHostQuickPg, Loads) {
    QO_REQUIRE_SERVER(s, "pg");
    hostquicktest::QuickLoads(s, "postgre");
}

TEST(ServiceHostQuickPg, Checks) {
    QO_REQUIRE_SERVER(s, "pg");
    hostquicktest::QuickChecks(s, "postgre");
}

TEST(ServiceHostQuickPg, SalesOrder) {
    QO_REQUIRE_SERVER(s, "pg");
    hostquicktest::SalesOrder(s, "postgre");
}

}  // namespace
