// The controller's web load on the postgre test server.
#include "tests/transactions/WebLoadServerCases.h"

namespace {

TEST(WebLoadPg, WebLoadMarksRowsAndLocks) {
    QO_REQUIRE_SERVER(s, "pg");
    webloadservertest::WebLoadMarksRowsAndLocks(s, "postgre");
}

}  // namespace
