// The schema change executor on PostgreSQL.
#include "tests/definitions/SchemaExecServerCases.h"

namespace {

using namespace setest;

#define SCHEMA_CASE(name)           \
    TEST(SchemaExecPg, name) {      \
        QO_REQUIRE_SERVER(s, "pg"); \
        name(s, "postgre");         \
    }

SCHEMA_CASE(NewFormGetsItsTables)
SCHEMA_CASE(ChangeEventsFollowTheDefinition)
SCHEMA_CASE(ListedChangesReplayAlike)
SCHEMA_CASE(ReplayGoesOnAfterAFailingLine)

#undef SCHEMA_CASE

}  // namespace
