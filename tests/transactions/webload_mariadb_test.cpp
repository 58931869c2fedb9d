// The controller's web load on the mariadb test server.
#include "tests/transactions/WebLoadServerCases.h"

namespace {

TEST(WebLoadMariaDb, WebLoadMarksRowsAndLocks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    webloadservertest::WebLoadMarksRowsAndLocks(s, "mariadb");
}

}  // namespace
