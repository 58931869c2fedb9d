// Session establishment on PostgreSQL.
#include "tests/services/SessionEstablishServerCases.h"

namespace {

TEST(EstablishPg, LoginRegistersAndLaterCallsRebuild) {
    QO_REQUIRE_SERVER(s, "pg");
    establishtest::LoginRegistersAndLaterCallsRebuild(s, "postgre");
}

TEST(EstablishPg, RequestShapes) {
    QO_REQUIRE_SERVER(s, "pg");
    establishtest::RequestShapes(s, "postgre");
}

}  // namespace
