// The form service's save step on the postgre test server.
#include "tests/services/SavePathsServerCases.h"

namespace {

TEST(SavePathsPg, SaveTransCommitsOnlyItsOwnTransaction) {
    QO_REQUIRE_SERVER(s, "pg");
    savepathstest::SaveTransCommitsOnlyItsOwnTransaction(s, "postgre");
}

}  // namespace
