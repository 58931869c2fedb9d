// The import engine on PostgreSQL.
#include "tests/definitions/FormImportServerCases.h"

namespace {

using namespace fitest;

#define IMPORT_CASE(name)           \
    TEST(FormImportPg, name) {      \
        QO_REQUIRE_SERVER(s, "pg"); \
        name(s, "postgre");         \
    }

IMPORT_CASE(NewFormIsCreatedRecordedAndStored)
IMPORT_CASE(ReimportFollowsTheChanges)
IMPORT_CASE(LookupIndexesAreMade)
IMPORT_CASE(LoadErrorsAndGenMaps)
IMPORT_CASE(UnreadableExpressionsListedInTheLog)
IMPORT_CASE(DCTableFailureFailsTheForm)
IMPORT_CASE(SequenceRowFailureFailsTheForm)
IMPORT_CASE(NarrowingBelowTheValuesIsRefused)
IMPORT_CASE(IviewsAppAndCompareOnly)

#undef IMPORT_CASE

}  // namespace
