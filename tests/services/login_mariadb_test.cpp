// The password login on MariaDB.
#include "tests/services/LoginServerCases.h"

namespace {

TEST(LoginMariaDb, PasswordLogins) {
    QO_REQUIRE_SERVER(s, "mariadb");
    logintest::PasswordLogins(s, "mariadb");
}

TEST(LoginMariaDb, PolicyKeysAndUserCheck) {
    QO_REQUIRE_SERVER(s, "mariadb");
    logintest::PolicyKeysAndUserCheck(s, "mariadb");
}

}  // namespace
