// The controller's application-schema copy on the postgre test server.
#include "tests/transactions/AppCopyServerCases.h"

namespace {

TEST(AppCopyPg, CopiesReachTheApplicationSchema) {
    QO_REQUIRE_SERVER(s, "pg");
    appcopyservertest::CopiesReachTheApplicationSchema(s, "postgre");
}

}  // namespace
