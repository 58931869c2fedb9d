// The mobile login and mobile sessions on PostgreSQL.
#include "tests/services/MobileServerCases.h"

namespace {

TEST(MobilePg, MobileLogins) {
    QO_REQUIRE_SERVER(s, "pg");
    mobiletest::MobileLogins(s, "postgre");
}

TEST(MobilePg, MobileSessions) {
    QO_REQUIRE_SERVER(s, "pg");
    mobiletest::MobileSessions(s, "postgre");
}

}  // namespace
