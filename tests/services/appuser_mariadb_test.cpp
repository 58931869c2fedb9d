// Sessions opened without a password on MariaDB.
#include "tests/services/AppUserServerCases.h"

namespace {

TEST(AppUserMariaDb, UserKeysGroupsAndRoles) {
    QO_REQUIRE_SERVER(s, "mariadb");
    appusertest::UserKeysGroupsAndRoles(s, "mariadb");
}

}  // namespace
