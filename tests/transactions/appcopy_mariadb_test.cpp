// The controller's application-schema copy on the mariadb test server.
#include "tests/transactions/AppCopyServerCases.h"

namespace {

TEST(AppCopyMariaDb, CopiesReachTheApplicationSchema) {
    QO_REQUIRE_SERVER(s, "mariadb");
    appcopyservertest::CopiesReachTheApplicationSchema(s, "mariadb");
}

}  // namespace
