// Record ids through the form service's save, load and amend on the postgre test server.
#include "tests/services/RecordIdServerCases.h"

namespace {

TEST(RecordIdsPg, SavedRecordsLoadAndAmendByTheirIds) {
    QO_REQUIRE_SERVER(s, "pg");
    recordidtest::SavedRecordsLoadAndAmendByTheirIds(s, "postgre");
}

}  // namespace
