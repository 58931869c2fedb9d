// The password login on PostgreSQL.
#include "tests/services/LoginServerCases.h"

namespace {

TEST(LoginPg, PasswordLogins) {
    QO_REQUIRE_SERVER(s, "pg");
    logintest::PasswordLogins(s, "postgre");
}

TEST(LoginPg, PolicyKeysAndUserCheck) {
    QO_REQUIRE_SERVER(s, "pg");
    logintest::PolicyKeysAndUserCheck(s, "postgre");
}

}  // namespace
