// Session establishment on MariaDB.
#include "tests/services/SessionEstablishServerCases.h"

namespace {

TEST(EstablishMariaDb, LoginRegistersAndLaterCallsRebuild) {
    QO_REQUIRE_SERVER(s, "mariadb");
    establishtest::LoginRegistersAndLaterCallsRebuild(s, "mariadb");
}

TEST(EstablishMariaDb, RequestShapes) {
    QO_REQUIRE_SERVER(s, "mariadb");
    establishtest::RequestShapes(s, "mariadb");
}

}  // namespace
