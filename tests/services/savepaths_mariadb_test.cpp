// The form service's save step on the mariadb test server.
#include "tests/services/SavePathsServerCases.h"

namespace {

TEST(SavePathsMariaDb, SaveTransCommitsOnlyItsOwnTransaction) {
    QO_REQUIRE_SERVER(s, "mariadb");
    savepathstest::SaveTransCommitsOnlyItsOwnTransaction(s, "mariadb");
}

}  // namespace
