// The dependent field refresh and the grid row operations through the service host on the postgre test
// server.
#include "tests/servicehost/HostDependentsServerCases.h"

namespace {

TEST(ServiceHostDependentsPg, Dependents) {
    QO_REQUIRE_SERVER(s, "pg");
    hostdependentstest::Dependents(s, "postgre");
}

TEST(ServiceHostDependentsPg, Failures) {
    QO_REQUIRE_SERVER(s, "pg");
    hostdependentstest::Failures(s, "postgre");
}

TEST(ServiceHostDependentsPg, Cycle) {
    QO_REQUIRE_SERVER(s, "pg");
    hostdependentstest::Cycle(s, "postgre");
}

TEST(ServiceHostDependentsPg, DCCombos) {
    QO_REQUIRE_SERVER(s, "pg");
    hostdependentstest::DCCombos(s, "postgre");
}

}  // namespace
