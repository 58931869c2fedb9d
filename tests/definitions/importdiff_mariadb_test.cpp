// The import engine on MariaDB.
#include "tests/definitions/ImportDiffServerCases.h"

namespace {

using namespace idtest;

#define IMPORT_CASE(name)              \
    TEST(ImportDiffMariaDb, name) {       \
        QO_REQUIRE_SERVER(s, "mariadb"); \
        name(s, "mariadb");               \
    }

IMPORT_CASE(NewFormIsCreatedRecordedAndStored)
IMPORT_CASE(ReimportFollowsTheChanges)
IMPORT_CASE(LoadErrorsAndGenMaps)
IMPORT_CASE(IviewsAppAndCompareOnly)

}  // namespace
