// The import engine on PostgreSQL.
#include "tests/definitions/ImportDiffServerCases.h"

namespace {

using namespace idtest;

#define IMPORT_CASE(name)              \
    TEST(ImportDiffPg, name) {       \
        QO_REQUIRE_SERVER(s, "pg"); \
        name(s, "postgre");               \
    }

IMPORT_CASE(NewFormIsCreatedRecordedAndStored)
IMPORT_CASE(ReimportFollowsTheChanges)
IMPORT_CASE(LoadErrorsAndGenMaps)
IMPORT_CASE(IviewsAppAndCompareOnly)

}  // namespace
