// The mobile login and mobile sessions on MariaDB.
#include "tests/services/MobileServerCases.h"

namespace {

TEST(MobileMariaDb, MobileLogins) {
    QO_REQUIRE_SERVER(s, "mariadb");
    mobiletest::MobileLogins(s, "mariadb");
}

TEST(MobileMariaDb, MobileSessions) {
    QO_REQUIRE_SERVER(s, "mariadb");
    mobiletest::MobileSessions(s, "mariadb");
}

}  // namespace
