// Sessions opened without a password on PostgreSQL.
#include "tests/services/AppUserServerCases.h"

namespace {

TEST(AppUserPg, UserKeysGroupsAndRoles) {
    QO_REQUIRE_SERVER(s, "pg");
    appusertest::UserKeysGroupsAndRoles(s, "postgre");
}

}  // namespace
