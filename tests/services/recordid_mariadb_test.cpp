// Record ids through the form service's save, load and amend on the mariadb test server.
#include "tests/services/RecordIdServerCases.h"

namespace {

TEST(RecordIdsMariaDb, SavedRecordsLoadAndAmendByTheirIds) {
    QO_REQUIRE_SERVER(s, "mariadb");
    recordidtest::SavedRecordsLoadAndAmendByTheirIds(s, "mariadb");
}

}  // namespace
