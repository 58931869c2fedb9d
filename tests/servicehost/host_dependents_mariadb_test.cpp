// The dependent field refresh and the grid row operations through the service host on the mariadb test
// server.
#include "tests/servicehost/HostDependentsServerCases.h"

namespace {

TEST(ServiceHostDependentsMariadb, Dependents) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostdependentstest::Dependents(s, "mariadb");
}

TEST(ServiceHostDependentsMariadb, Failures) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostdependentstest::Failures(s, "mariadb");
}

TEST(ServiceHostDependentsMariadb, Cycle) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostdependentstest::Cycle(s, "mariadb");
}

TEST(ServiceHostDependentsMariadb, DCCombos) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostdependentstest::DCCombos(s, "mariadb");
}

}  // namespace
